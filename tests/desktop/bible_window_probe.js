// Runs inside every window but "main" in the story-bible run: reports its label, size and title once
// the reference sheet shows.
(async function () {
  while (!window.webkit?.messageHandlers?.ipc) await new Promise((resolve) => setTimeout(resolve, 50));
  const label = new URLSearchParams(location.search).get('window');
  let reported = false;
  const report = () => {
    if (reported || !document.querySelector('.ref-view__name') || !document.title.includes('Reference')) return;
    reported = true;
    window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({
      kind: 'emit',
      event: 'pagora-test://reference',
      payload: { label, width: window.outerWidth, height: window.outerHeight, inner: [innerWidth, innerHeight], title: document.title },
    }));
  };
  new MutationObserver(report).observe(document.documentElement, { subtree: true, childList: true, characterData: true });
  report();
})();
