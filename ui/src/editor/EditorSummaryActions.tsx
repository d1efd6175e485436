// The AI actions of the Editor's context panel: the chapter's three choices and the scene's synopsis.
import { Loader2, Zap } from 'lucide-react';
import { useState } from 'react';
import type { Scene } from '../model/manuscript';
import { errorMessage } from '../ipc';
import { missingSynopses, summariseChapterInEditor, summariseSceneInEditor, type ChapterChoice } from '../model/summaries';
import '../base/summaries.css';

function fillMissingLabel(missing: number): string {
  if (missing === 0) return 'Fill missing summary';
  return `Fill missing (${missing})${missing > 1 ? ' summaries' : ' summary'}`;
}

interface ChapterProps {
  projectId: string;
  chapterId: string;
  title: string;
  summary: string;
  /** The chapter's scenes in the panel's order. */
  scenes: Scene[];
  readOnly: boolean;
  onSummary(text: string): void;
  /** After the action, whatever it wrote. */
  onDone(): void;
}

export function ChapterSummaryAction({ projectId, chapterId, title, summary, scenes, readOnly, onSummary, onDone }: ChapterProps) {
  const [panel, setPanel] = useState(false);
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState('');
  const [error, setError] = useState<string | null>(null);
  const missing = missingSynopses(scenes).length;

  const choose = async (choice: ChapterChoice) => {
    setPanel(false);
    setBusy(true);
    setError(null);
    setProgress('');
    try {
      const outcome = await summariseChapterInEditor(projectId, { id: chapterId, title }, scenes, choice, setProgress);
      if (outcome.summary !== null) onSummary(outcome.summary);
      setError(outcome.error);
    } finally {
      setBusy(false);
      setProgress('');
      onDone();
    }
  };

  return (
    <div className="ai-summary ai-summary--column">
      <button type="button" className="btn btn--small ai-summary__button" title="Generate chapter summary with AI" disabled={busy || readOnly} onClick={() => setPanel(!panel)}>
        {busy ? <Loader2 size={13} className="ai-summary__spin" aria-hidden="true" /> : <Zap size={13} aria-hidden="true" />}
        {busy ? progress || 'Generating...' : `${summary.trim() ? 'Regenerate' : 'Generate'} with AI`}
      </button>
      {panel && !busy && (
        <div className="ai-summary-panel" role="group" aria-label="Generate with AI">
          <div className="ai-summary-panel__head">
            <span>Generate with AI:</span>
            <button type="button" className="ai-summary-dialog__close" aria-label="Close" onClick={() => setPanel(false)}>
              ×
            </button>
          </div>
          <button type="button" className="btn btn--small" onClick={() => void choose('chapter')}>
            Chapter summary only
          </button>
          <button type="button" className="btn btn--small" disabled={missing === 0} onClick={() => void choose('missing')}>
            {fillMissingLabel(missing)}
          </button>
          <button type="button" className="btn btn--small btn--warning" onClick={() => void choose('all')}>
            Regenerate all
          </button>
        </div>
      )}
      {error && (
        <span className="ai-summary__error" role="alert" title={error}>
          {error}
        </span>
      )}
    </div>
  );
}

interface SceneProps {
  projectId: string;
  scene: Scene;
  synopsis: string;
  readOnly: boolean;
  onSynopsis(text: string): void;
}

export function SceneSummaryAction({ projectId, scene, synopsis, readOnly, onSynopsis }: SceneProps) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const noProse = scene.word_count === 0;
  const run = async () => {
    if (noProse) return;
    setBusy(true);
    setError(null);
    try {
      onSynopsis(await summariseSceneInEditor(projectId, scene));
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="ai-summary ai-summary--column">
      <button
        type="button"
        className="btn btn--small ai-summary__button"
        title={noProse ? 'Write some prose first' : 'Generate synopsis with AI'}
        disabled={busy || noProse || readOnly}
        onClick={() => void run()}
      >
        {busy ? <Loader2 size={13} className="ai-summary__spin" aria-hidden="true" /> : <Zap size={13} aria-hidden="true" />}
        {busy ? 'Generating...' : `${synopsis.trim() ? 'Regenerate' : 'Generate'} with AI`}
      </button>
      {error && (
        <span className="ai-summary__error" role="alert" title={error}>
          {error}
        </span>
      )}
    </div>
  );
}
