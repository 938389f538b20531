/*
 * Lets handles share a progress and cancel channel through its bare address. A channel enters its
 * address in a locked register when made and takes it out when destroyed, and handles look the
 * address up there before they use the channel. Each handle counts one share of a live channel;
 * closing, reassigning or destroying the last handle deletes it, while setData only gives the
 * share back. The step and record numbers are atomics in the channel, so a run can write them
 * while a handle reads them.
 */
#include <mutex>
#include <unordered_set>

#include "plugin/organizer.h"

namespace {

// The live channels. Made once and never destroyed, so that handles in a
// host's static objects may still ask it while the process ends.
struct ChannelRegister
{
   std::mutex mutex;
   std::unordered_set<const Communicator*> channels;
};

ChannelRegister& channelRegister()
{
   // A local static is initialised once, even when several threads arrive here together.
   static ChannelRegister* instance = new ChannelRegister;
   return *instance;
}

// Takes one more share of the channel at that address, when it is live.
void acquire(const void* pointer)
{
   if (ICommunicator* channel = ICommunicator::live(pointer)) {
      channel->m_handles.fetch_add(1);
   }
}

// Gives back one share; with deleteWhenLast the last share deletes it.
void release(const void* pointer, bool deleteWhenLast)
{
   ICommunicator* channel = ICommunicator::live(pointer);
   if (channel == nullptr) {
      return;
   }
   // fetch_sub returns the count before the subtraction, so 1 means that this was the last share.
   // A count of 0 is treated the same way.
   const int before = channel->m_handles.fetch_sub(1);
   if (before <= 1) {
      if (deleteWhenLast) {
         delete channel;
      } else {
         // Brings a count of -1 back to 0, so that the next handle to take the channel counts from
         // 1.
         channel->m_handles.store(0);
      }
   }
}

} // namespace

ICommunicator::ICommunicator()
{
   m_deleteOnClose = true;
   ChannelRegister& r = channelRegister();
   std::lock_guard<std::mutex> lock(r.mutex);
   // Handles keep a Communicator pointer, so that address is entered; the address of the whole
   // object could differ from it.
   r.channels.insert(static_cast<const Communicator*>(this));
}

// Takes the register's lock, so a channel must not be deleted while the same thread holds it: the
// mutex is not recursive.
ICommunicator::~ICommunicator()
{
   ChannelRegister& r = channelRegister();
   std::lock_guard<std::mutex> lock(r.mutex);
   r.channels.erase(static_cast<const Communicator*>(this));
}

void ICommunicator::postMessage(int message, int value)
{
   switch (message) {
   case NUM_STEPS:
      m_numSteps.store(value);
      break;
   case CURRENT_STEP:
      m_currentStep.store(value);
      break;
   case NUM_RECORDS:
      m_numRecords.store(value);
      break;
   case CURRENT_RECORD:
      m_currentRecord.store(value);
      break;
   default:
      break;
   }
}

ICommunicator* ICommunicator::live(const void* pointer)
{
   if (pointer == nullptr) {
      return nullptr;
   }
   // Handles keep the address of the channel's Communicator part.
   const auto* channel = static_cast<const Communicator*>(pointer);
   ChannelRegister& r = channelRegister();
   std::lock_guard<std::mutex> lock(r.mutex);
   // Up to here the address is only compared, never read through, so a stale one does no harm in
   // the lookup.
   if (r.channels.count(channel) == 0) {
      return nullptr;
   }
   return static_cast<ICommunicator*>(const_cast<Communicator*>(channel));
}

IComm::IComm() : m_data(nullptr) {}

// When the channel is already gone, the address is still copied but no share is counted, and the
// copy is as invalid as its source.
IComm::IComm(const IComm& other) : m_data(other.m_data)
{
   guardedVoid([&] { acquire(m_data); });
}

IComm& IComm::operator=(const IComm& other)
{
   guardedVoid([&] {
      // Two handles with the same address each have their share already, so nothing needs to
      // change.
      if (this != &other && m_data != other.m_data) {
         acquire(other.m_data);
         release(m_data, true);
         m_data = other.m_data;
      }
   });
   return *this;
}

IComm::~IComm()
{
   guardedVoid([&] { release(m_data, true); });
}

bool IComm::isValid()
{
   return guarded(false, [&] { return ICommunicator::live(m_data) != nullptr; });
}

void IComm::close()
{
   guardedVoid([&] {
      if (ICommunicator::live(m_data) != nullptr) {
         release(m_data, true);
         // Cleared so that a second close, or the destructor, does not give the share back again.
         m_data = nullptr;
      }
   });
}

void IComm::cancelProcess()
{
   guardedVoid([&] {
      if (ICommunicator* channel = ICommunicator::live(m_data)) {
         channel->cancel();
      }
   });
}

bool IComm::isProcessCancelled()
{
   return guarded(false, [&] {
      ICommunicator* channel = ICommunicator::live(m_data);
      return channel != nullptr && channel->isCancelled();
   });
}

namespace {

void post(Communicator* data, int message, int value)
{
   guardedVoid([&] {
      if (ICommunicator* channel = ICommunicator::live(data)) {
         channel->postMessage(message, value);
      }
   });
}

// The member pointer picks the number to read, so the four getters share one lookup and one
// failure value, -1.
int stored(Communicator* data, std::atomic<int32_t> ICommunicator::*number)
{
   return guarded(-1, [&] {
      ICommunicator* channel = ICommunicator::live(data);
      return channel != nullptr ? static_cast<int>((channel->*number).load()) : -1;
   });
}

} // namespace

void IComm::setNumSteps(int value) { post(m_data, Communicator::NUM_STEPS, value); }
void IComm::setCurrentStep(int value) { post(m_data, Communicator::CURRENT_STEP, value); }
void IComm::setNumRecords(int value) { post(m_data, Communicator::NUM_RECORDS, value); }
void IComm::setCurrentRecord(int value) { post(m_data, Communicator::CURRENT_RECORD, value); }

int IComm::getNumSteps() { return stored(m_data, &ICommunicator::m_numSteps); }
int IComm::getCurrentStep() { return stored(m_data, &ICommunicator::m_currentStep); }
int IComm::getNumRecords() { return stored(m_data, &ICommunicator::m_numRecords); }
int IComm::getCurrentRecord() { return stored(m_data, &ICommunicator::m_currentRecord); }

void* IComm::getData() { return m_data; }

void IComm::setData(void* data)
{
   guardedVoid([&] {
      Communicator* next = static_cast<Communicator*>(data);
      if (next == m_data) {
         return;
      }
      // An address that is not live is still stored below, but it takes no share and isValid
      // answers false.
      acquire(next);
      // The share is given back, but the channel is not deleted: whoever
      // took its address with getData may hand it to another handle.
      release(m_data, false);
      m_data = next;
   });
}

IComm* getIComm()
{
   return guarded<IComm*>(nullptr, [] {
      auto channel = std::make_unique<ICommunicator>();
      auto handle = std::make_unique<IComm>();
      handle->setData(static_cast<Communicator*>(channel.get()));
      // The handle now has its share, so the local owner must let go, or it would delete the
      // channel on return. Until this line it frees the channel if making the handle throws.
      channel.release();
      return handle.release();
   });
}

// A live channel from the caller is used directly, so the caller's cancel reaches the run.
// Otherwise a private one is made; m_channel stays null if that fails, which users have to test.
RunChannel::RunChannel(IComm* comm)
{
   if (comm != nullptr) {
      m_channel = ICommunicator::live(comm->getData());
   }
   if (m_channel == nullptr) {
      m_own = getIComm();
      if (m_own != nullptr) {
         m_channel = ICommunicator::live(m_own->getData());
      }
   }
}

RunChannel::~RunChannel()
{
   // Null when the caller's channel was used, so that one is left alone.
   delete m_own;
}
