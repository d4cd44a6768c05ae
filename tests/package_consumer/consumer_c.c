/* The same header from C: the record's table of slots. */
#include <qvapkg/qvapkg.h>

int CheckFromC(void) {
  struct qvapkg_interface_* record = GetTessleInterface();
  if (record->table->GetVersion(record) != QVAPKG_INTERFACE_VERSION) return 1;
  return record->version == QVAPKG_INTERFACE_VERSION ? 0 : 1;
}
