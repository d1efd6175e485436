// The notices of what was not stored, at the bottom of the window, each with Retry where it can run again.
import { X } from 'lucide-react';
import { useEffect } from 'react';
import { dismissNotice, useFailureNotices } from './failureNotices';

/** The window's own list gives way while a dialog that shows one (`inDialog`) is open, since it covers the window. */
export function FailureNotices({ inDialog = false }: { inDialog?: boolean }) {
  const notices = useFailureNotices((s) => s.notices);
  const hiddenByDialog = useFailureNotices((s) => !inDialog && s.dialogHosts > 0);
  useEffect(() => {
    if (!inDialog) return;
    useFailureNotices.setState((s) => ({ dialogHosts: s.dialogHosts + 1 }));
    return () => useFailureNotices.setState((s) => ({ dialogHosts: s.dialogHosts - 1 }));
  }, [inDialog]);
  if (notices.length === 0 || hiddenByDialog) return null;
  return (
    <div className="failure-notices">
      {notices.map((notice) => (
        <div key={notice.id} className="toast failure-notice" role="alert">
          <span className="toast__text">{notice.text}</span>
          {notice.retry && (
            <button type="button" className="btn btn--small" onClick={() => void notice.retry?.()}>
              Retry
            </button>
          )}
          <button type="button" className="toast__close" aria-label="Close" onClick={() => dismissNotice(notice.id)}>
            <X size={14} />
          </button>
        </div>
      ))}
    </div>
  );
}
