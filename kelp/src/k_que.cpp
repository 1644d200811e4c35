/* k_enque, k_deque: circular doubly linked queues with a head element. */
#include "k_que.h"

void k_enque(K_QUE *item, K_QUE *head)
{
    K_QUE *last = head->prev;

    last->next = item;
    item->prev = last;
    item->next = head;
    head->prev = item;
}

void k_deque(K_QUE *item)
{
    item->prev->next = item->next;
    item->next->prev = item->prev;
}
