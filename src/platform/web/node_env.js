// Under node the program sees the process's environment (XDG_DATA_HOME, TMPDIR ...) as the
// desktop program does, not the placeholder one a page gets.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function() {
  if (typeof process === 'object' && process.env) Object.assign(ENV, process.env);
});
