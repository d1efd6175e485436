// The import wizard: a panel over the projects home with the step indicator and the current step.
import { useEffect, useRef, useState } from 'react';
import { bestEffort } from '../base/bestEffort';
import { ConfirmDialog } from '../base/ConfirmDialog';
import { useImportStore } from './importStore';
import { AnalyseStep } from './AnalyseStep';
import { CreatingStep } from './CreatingStep';
import { DoneStep } from './DoneStep';
import { ReviewStep } from './ReviewStep';
import { SaveStep } from './SaveStep';
import { StepIndicator } from './StepIndicator';
import { StructureStep } from './StructureStep';
import { UploadStep } from './UploadStep';
import './importWizard.css';
import { cancelExtraction } from '../ipc/calls';

function CurrentStep() {
  const step = useImportStore((s) => s.step);
  switch (step) {
    case 'upload':
      return <UploadStep />;
    case 'structure':
      return <StructureStep />;
    case 'creating':
      return <CreatingStep />;
    case 'save':
      return <SaveStep />;
    case 'extracting':
      return <AnalyseStep />;
    case 'review':
      return <ReviewStep />;
    case 'done':
      return <DoneStep />;
  }
}

export function ImportWizard() {
  const isOpen = useImportStore((s) => s.isOpen);
  const step = useImportStore((s) => s.step);
  const [asking, setAsking] = useState(false);
  const panel = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (isOpen) panel.current?.focus();
    else setAsking(false);
  }, [isOpen]);

  if (!isOpen) return null;

  const requestClose = () => {
    if (step === 'upload' || step === 'done') {
      // A manuscript still being read stops with the wizard.
      if (useImportStore.getState().isLoading) void bestEffort('stopping the reading on the back end', cancelExtraction());
      useImportStore.getState().close();
    } else setAsking(true);
  };
  const discard = () => {
    setAsking(false);
    void bestEffort('stopping the extraction on the back end', cancelExtraction());
    useImportStore.getState().close();
  };

  return (
    <div
      className="import-wizard__backdrop"
      onMouseDown={(event) => {
        // A press outside the wizard closes it as its × does.
        if (event.target === event.currentTarget && !asking) requestClose();
      }}
    >
      <div
        ref={panel}
        className="import-wizard"
        role="dialog"
        aria-modal="true"
        aria-labelledby="import-wizard-title"
        tabIndex={-1}
        onKeyDown={(event) => {
          if (event.key === 'Escape' && !event.defaultPrevented && !asking) {
            event.preventDefault();
            requestClose();
          }
        }}
      >
        <header className="import-wizard__header">
          <h2 id="import-wizard-title" className="import-wizard__title">
            Import Manuscript
          </h2>
          <button className="import-wizard__close" title="Cancel import" aria-label="Cancel import" onClick={requestClose}>
            ×
          </button>
        </header>
        <StepIndicator step={step} />
        <div className="import-wizard__body">
          <CurrentStep />
        </div>
      </div>
      <ConfirmDialog
        open={asking}
        title="Cancel import?"
        message="This will stop the import and discard any progress. Are you sure?"
        confirmLabel="Discard"
        cancelLabel="Continue importing"
        onConfirm={discard}
        onCancel={() => setAsking(false)}
      />
    </div>
  );
}
