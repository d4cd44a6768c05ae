App({
  onLaunch() {}
});
