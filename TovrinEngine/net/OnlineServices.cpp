/*
 * Holds the process-wide service table, whose pointers start out null.
 */
#include "net/OnlineServices.h"

OnlineServices gOnlineServices;
