// Makes the store folder's latest writes durable where the file system needs
// telling: in the browser the folder lives in IndexedDB and is copied there
// after every flush. Elsewhere the files are already on disk.
#pragma once

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace pf {

inline void persistStoreFolder() {
#ifdef __EMSCRIPTEN__
  EM_ASM({
    if (Module.mvSyncStore) Module.mvSyncStore();
  });
#endif
}

}  // namespace pf
