// Runs inside the program's script before main: the saved progress lives in
// the browser's IndexedDB, mounted at /store and read in before the game starts.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  if (Module.mvRenderer) ENV.MV_RENDERER = Module.mvRenderer;
  if (Module.mvReplay) {
    FS.mkdir('/replay');
    FS.writeFile('/replay/' + Module.mvReplay.name, Module.mvReplay.text);
  }
  FS.mkdir('/store');
  FS.mount(IDBFS, {}, '/store');
  addRunDependency('mv-store');
  FS.syncfs(true, function (err) {
    if (err) console.warn('Saved progress could not be read: ' + err);
    removeRunDependency('mv-store');
  });
});

// Copies /store to IndexedDB. A flush during a copy asks for one more copy
// afterwards, so the last write always lands and copies never overlap.
(function () {
  var busy = false, again = false;
  Module.mvSyncStore = function () {
    if (busy) { again = true; return; }
    busy = true;
    FS.syncfs(false, function (err) {
      busy = false;
      if (err) console.warn('Progress could not be saved: ' + err);
      else if (Module.mvOnStoreSynced) Module.mvOnStoreSynced();
      if (again) { again = false; Module.mvSyncStore(); }
    });
  };
})();
