#pragma once

#include "service/axl/axlpasscontrol.h"
#include "service/axl/ciscoaxlthread.h"
#include "service/storage/threaddb.h"

namespace zentrana {

// Brings the phones that were added from CUCM data up to date with the discovered list: a phone
// whose device reports another description or address takes the description as its name and the
// address as its own. Phones added by hand, and phones whose device is no longer listed, are left
// alone, and so is a phone whose update the database refuses. Returns the number of phones
// brought up to date; a service that is stopping ends the sync where it is. Throws DbError when
// the phones cannot be read.
int UpdateSelectedPhones(TThreadDB& db, const TCiscoAXLPhoneList& devices,
                         const TAXLPassControl& control);

}  // namespace zentrana
