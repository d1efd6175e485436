// Step 4: the AI analysis of the chapters kept, with its progress and any rate-limit pause.
import { useEffect, useRef, useState } from 'react';
import { bestEffort } from '../base/bestEffort';
import { Channel, errorMessage } from '../ipc';
import { cancelExtraction, extractEntities } from './importApi';
import { extractionChapters, useImportStore, ZERO_COUNTS } from './importStore';
import type { ExtractionEvent } from './types';

export function AnalyseStep() {
  const progress = useImportStore((s) => s.extractionProgress);
  const [warning, setWarning] = useState<string | null>(null);
  const started = useRef(false);
  // Set before the run is cancelled, so what the back end still sends changes nothing.
  const cancelled = useRef(false);
  const channel = useRef<Channel<ExtractionEvent> | null>(null);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    const store = useImportStore.getState();
    const events = new Channel<ExtractionEvent>((event) => {
      if (cancelled.current) return;
      const state = useImportStore.getState();
      switch (event.type) {
        case 'progress':
          setWarning(null);
          state.setProgress({ chunk: event.data.chunk, totalChunks: event.data.total_chunks });
          break;
        case 'rate_limited':
          setWarning(`Paused — rate limit reached. Retrying in ${event.data.retry_after_secs}s...`);
          break;
        case 'done':
          state.setEntries(event.data);
          state.setProgress(null);
          state.setStep('review');
          break;
        case 'error':
          state.setError(typeof event.data === 'string' ? event.data : errorMessage(event.data));
          state.setProgress(null);
          state.setStep('save');
          break;
        case 'cancelled':
          break;
      }
    });
    channel.current = events;
    // The run's events are all delivered by the time the call settles.
    extractEntities(extractionChapters(store.chapters), events)
      .catch((error) => {
        if (cancelled.current) return;
        const state = useImportStore.getState();
        state.setError(errorMessage(error));
        state.setProgress(null);
        state.setStep('save');
      })
      .finally(() => events.close());
  }, []);

  const stop = () => {
    cancelled.current = true;
    channel.current?.close();
    void bestEffort('stopping the extraction on the back end', cancelExtraction());
    useImportStore.getState().setProgress(null);
  };
  const back = () => {
    stop();
    useImportStore.getState().setStep('save');
  };
  const skip = () => {
    stop();
    const store = useImportStore.getState();
    store.setFinaliseResult(ZERO_COUNTS);
    store.setStep('done');
  };

  const percent = progress && progress.totalChunks > 0 ? (progress.chunk / progress.totalChunks) * 100 : 0;
  return (
    <div className="import-step">
      <div className="import-step__scroll import-step__scroll--centred">
        <span className="import-ring" aria-hidden="true" />
        <h3 className="import-step__title">Analysing Your Manuscript</h3>
        {warning ? (
          <p className="import-step__warning" role="status">
            {warning}
          </p>
        ) : progress ? (
          <>
            <p className="import-step__text">Extracting characters, locations, items, events &amp; relationships</p>
            <p className="import-step__text" role="status">{`Section ${progress.chunk} of ${progress.totalChunks}`}</p>
          </>
        ) : (
          <p className="import-step__text" role="status">
            Preparing...
          </p>
        )}
        <div
          className="import-progress"
          role="progressbar"
          aria-label="Analysis progress"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={Math.round(percent)}
        >
          <div className="import-progress__fill" style={{ width: `${percent}%` }} />
        </div>
      </div>
      <footer className="import-step__footer">
        <button className="btn" onClick={back}>
          Back
        </button>
        <button className="btn" onClick={skip}>
          Skip
        </button>
      </footer>
    </div>
  );
}
