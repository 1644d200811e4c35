/* Kelp: every public name of the library. */
#ifndef KELP_H
#define KELP_H

#include "k_types.h"
#include "k_start.h"
#include "k_buf.h"
#include "k_conv.h"
#include "k_que.h"
#include "k_fmt.h"
#include "k_con.h"
#include "k_err.h"
#include "k_alloc.h"
#include "k_cmd.h"
#include "k_time.h"
#include "k_io.h"
#include "k_dev.h"
#include "k_name.h"
#include "k_file.h"
#include "k_intms.h"
#include "k_loc.h"
#include "k_break.h"
#include "u_util.h"

#endif
