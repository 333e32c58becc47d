/*
 * Holds the single PhotoList for the whole module, made on first use.
 */
#include "photo_list.h"

namespace qx::swiftpage {

PhotoList& ModulePhotoList() {
    static PhotoList list;
    return list;
}

}  // namespace qx::swiftpage
