// Step 6: what was imported and written into the story bible, and the way into the project.
import { CheckCircle2 } from 'lucide-react';
import { useImportStore } from './importStore';
import type { FinaliseResult } from './types';
import { structureSummary } from './wizardSteps';
import { setPage } from '../base/navigation';

const COUNT_LABELS: [keyof FinaliseResult, string, string][] = [
  ['characters_added', 'character', 'characters'],
  ['locations_added', 'location', 'locations'],
  ['items_added', 'item', 'items'],
  ['events_added', 'event', 'events'],
  ['relationships_added', 'relationship', 'relationships'],
];

export function DoneStep() {
  const chapters = useImportStore((s) => s.chapters);
  const result = useImportStore((s) => s.finaliseResult);
  const counts = COUNT_LABELS.filter(([key]) => (result?.[key] ?? 0) > 0);
  const openProject = () => {
    useImportStore.getState().close();
    setPage('workspace');
  };
  return (
    <div className="import-step">
      <div className="import-step__scroll import-step__scroll--centred">
        <CheckCircle2 className="import-step__icon import-step__icon--done" size={40} aria-hidden="true" />
        <h3 className="import-step__title">Import Complete</h3>
        <p className="import-summary">{structureSummary(chapters)}</p>
        {counts.length > 0 ? (
          <ul className="import-counts">
            {counts.map(([key, one, many]) => {
              const count = Number(result?.[key] ?? 0);
              return <li key={key} className="import-counts__item">{`${count.toLocaleString()} ${count === 1 ? one : many}`}</li>;
            })}
          </ul>
        ) : (
          <div className="import-skipped">
            <p className="import-step__text">Analysis was skipped.</p>
            <button className="btn" onClick={() => useImportStore.getState().setStep('extracting')}>
              Analyse Manuscript
            </button>
          </div>
        )}
      </div>
      <footer className="import-step__footer import-step__footer--end">
        <button className="btn btn--primary" onClick={openProject}>
          Open Project
        </button>
      </footer>
    </div>
  );
}
