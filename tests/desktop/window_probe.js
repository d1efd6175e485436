// Runs inside every window but "main" in the frame run: reports the theme its page shows.
(async function () {
  while (!window.webkit?.messageHandlers?.ipc) await new Promise((resolve) => setTimeout(resolve, 50));
  const label = new URLSearchParams(location.search).get('window');
  let last = null;
  const report = () => {
    const theme = document.documentElement.getAttribute('data-theme');
    if (theme === last) return;
    last = theme;
    window.webkit.messageHandlers.ipc.postMessage(
      JSON.stringify({ kind: 'emit', event: 'pagora-test://theme', payload: { label, theme } }));
  };
  report();
  new MutationObserver(report).observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
})();
