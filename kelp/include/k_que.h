/* Circular queues. */
#ifndef K_QUE_H
#define K_QUE_H

#include "k_types.h"

/* A queue is a head link plus the elements linked behind it; an empty
   head points to itself both ways. A record kept in a queue begins with
   a K_QUE named link. */
typedef struct K_QUE {
    struct K_QUE *next;  /* following element; the head after the last */
    struct K_QUE *prev;  /* preceding element; the head before the first */
} K_QUE;

/* Static initialiser of an empty head: K_QUE q = K_QUEINIT(q); */
#define K_QUEINIT(head) { &(head), &(head) }

void k_enque(K_QUE *item, K_QUE *head);  /* append just before head */
void k_deque(K_QUE *item);               /* unlink; item's fields stay */

#endif
