// The typeset preview of the export dialog, one page at a time.
import { useEffect, useMemo } from 'react';
import { useExportStore } from './exportStore';

function Spinner() {
  return <span className="export-preview__spinner" aria-hidden="true" />;
}

export function PreviewPanel() {
  const svgs = useExportStore((s) => s.previewSvgs);
  const page = useExportStore((s) => s.previewPage);
  const loading = useExportStore((s) => s.previewLoading);
  const error = useExportStore((s) => s.previewError);
  const contentLoading = useExportStore((s) => s.contentLoading);
  const setPage = useExportStore((s) => s.setPreviewPage);
  const refresh = useExportStore((s) => s.refreshPreview);

  const urls = useMemo(() => svgs.map((svg) => URL.createObjectURL(new Blob([svg], { type: 'image/svg+xml' }))), [svgs]);
  useEffect(() => () => urls.forEach((url) => URL.revokeObjectURL(url)), [urls]);

  const count = urls.length;
  const shown = Math.min(Math.max(page, 0), Math.max(count - 1, 0));

  let body;
  if (contentLoading) {
    body = (
      <div className="export-preview__status">
        <Spinner />
        Loading book content…
      </div>
    );
  } else if (error) {
    body = (
      <div className="export-preview__status export-preview__status--error" role="alert">
        <span>Preview error: {error}</span>
        <button type="button" className="btn btn--sm" onClick={() => void refresh()}>
          Retry
        </button>
      </div>
    );
  } else if (count > 0) {
    body = (
      <div className="export-preview__page">
        <img className="export-preview__image" src={urls[shown]} alt={`Page ${shown + 1}`} />
        {loading && (
          <div className="export-preview__busy">
            <Spinner />
          </div>
        )}
      </div>
    );
  } else if (loading) {
    body = (
      <div className="export-preview__status">
        <Spinner />
        Generating preview…
      </div>
    );
  } else {
    body = <div className="export-preview__status">Preview will appear here</div>;
  }

  return (
    <section className="export-preview" aria-label="Preview">
      <div className="export-preview__stage">{body}</div>
      {count > 1 && !error && !contentLoading && (
        <div className="export-preview__nav">
          <button type="button" className="btn btn--sm" disabled={shown === 0} onClick={() => setPage(shown - 1)}>
            ‹ Prev
          </button>
          <span className="export-preview__count">
            Page {shown + 1} of {count}
          </span>
          <button type="button" className="btn btn--sm" disabled={shown >= count - 1} onClick={() => setPage(shown + 1)}>
            Next ›
          </button>
        </div>
      )}
    </section>
  );
}
