// Every part is in place: load the module.
load();
