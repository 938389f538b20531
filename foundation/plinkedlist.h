#pragma once

// A doubly linked list of owned items with a current position, for walks
// that keep, narrow, split or remove the item at the current position in
// constant time. Two embedded end nodes without items bound the list; the
// current position is the head before a walk and the tail at its end.

#include <memory>

#include "foundation/pmemvec.h"

template <class T>
class plinkedlist
{
   struct node
   {
      std::unique_ptr<T> item;
      node* prev = nullptr;
      node* next = nullptr;
   };

   node m_head;
   node m_tail;
   node* m_current;

public:
   plinkedlist() : m_current(&m_head)
   {
      m_head.next = &m_tail;
      m_tail.prev = &m_head;
   }
   plinkedlist(const plinkedlist&) = delete;
   plinkedlist& operator=(const plinkedlist&) = delete;
   ~plinkedlist() { clear(); }

   // Appends a copy of the item after the last one.
   void push_back(const T& item) { link(m_tail.prev, &m_tail, item); }
   bool is_empty() const { return m_head.next == &m_tail; }
   void first() { m_current = m_head.next; }
   // Moves forward; at the tail it stays there.
   void next()
   {
      if (m_current != &m_tail) {
         m_current = m_current->next;
      }
   }
   bool is_tail() const { return m_current == &m_tail; }
   // The current item; at the head or the tail the integer 1 is thrown.
   T& item()
   {
      if (!m_current->item) {
         throw 1;
      }
      return *m_current->item;
   }
   // Links a copy of the item just before the current position, which does
   // not move; at the head, where nothing can precede, it becomes the first.
   void insert_before(const T& item)
   {
      node* at = m_current == &m_head ? m_head.next : m_current;
      link(at->prev, at, item);
   }
   // Deletes the current node and its item and moves to the next node; at
   // the head or the tail nothing happens.
   void remove_current()
   {
      if (m_current == &m_head || m_current == &m_tail) {
         return;
      }
      node* gone = m_current;
      m_current = gone->next;
      unlink(gone);
   }
   // Deletes every item, from the last to the first; current is the head.
   void clear()
   {
      while (m_tail.prev != &m_head) {
         unlink(m_tail.prev);
      }
      m_current = &m_head;
   }

private:
   void link(node* before, node* after, const T& item)
   {
      std::unique_ptr<node> fresh(containers_detail::newItem<node>());
      fresh->item.reset(containers_detail::newItem<T>(item));
      fresh->prev = before;
      fresh->next = after;
      before->next = fresh.get();
      after->prev = fresh.release();
   }

   static void unlink(node* gone)
   {
      gone->prev->next = gone->next;
      gone->next->prev = gone->prev;
      delete gone;
   }
};
