// Embedding provider and model, and rebuilding the open project's search index.
import { useState } from 'react';
import { Channel, errorMessage } from '../ipc';
import { SETTINGS_DEFAULTS } from '../ipc/calls';
import { useProjectStore } from '../model/projectStore';
import { SUPPORT_EMAIL } from '../model/catalogue';
import { Checkbox, settingLabel } from './fields';
import { ModelSelector } from './ModelSelector';
import { indexProject } from '../model/settingsApi';
import type { EmbeddingProvider, IndexProgress, IndexProjectResult, Settings } from '../model/settingsTypes';

const EMBEDDING_DEFAULTS: Record<EmbeddingProvider, { embedding_model: string; auto_index: boolean }> = {
  built_in: { embedding_model: SETTINGS_DEFAULTS.embedding_model, auto_index: SETTINGS_DEFAULTS.auto_index },
  ollama: { embedding_model: 'nomic-embed-text:v1.5', auto_index: true },
  open_ai: { embedding_model: 'text-embedding-3-small', auto_index: false },
};

const AUTO_INDEX_TEXT: Record<EmbeddingProvider, string> = {
  built_in: 'Re-indexes scenes when you navigate away or after extended editing. Uses the bundled model - no cost, runs locally.',
  ollama: 'Re-indexes scenes when you navigate away or after extended editing. Uses your local Ollama instance - no cost.',
  open_ai:
    'Re-indexes scenes when you navigate away or after extended editing. Uses your OpenAI API key - Check with your provider for pricing.',
};

/** The outcome line of an index rebuild. */
function indexOutcome(result: IndexProjectResult): string {
  const { total_indexed: indexed, total_unchanged: unchanged, total_failed: failed } = result;
  const firstError = result.first_error ?? '';
  if (failed > 0 && indexed === 0 && unchanged === 0) {
    let reason = firstError || 'Unknown error';
    if (/error sending request|connection refused|Connection refused/.test(firstError)) {
      reason =
        "Ollama doesn't appear to be running. Start it with `ollama serve` in your terminal, or switch to the built-in embedding model.";
    } else if (firstError.includes('Chunking failed')) {
      reason = `A scene contains text that could not be processed. Please contact support at ${SUPPORT_EMAIL} with your project details.`;
    }
    return `Indexing failed: ${reason}`;
  }
  if (failed > 0) {
    return `${indexed} scenes indexed, ${failed} failed. ${firstError} If the problem persists, please contact support at ${SUPPORT_EMAIL}.`;
  }
  if (indexed === 0 && unchanged > 0) return `All ${unchanged} scenes already up to date — no changes needed.`;
  if (indexed > 0 && unchanged > 0) return `${indexed} scenes indexed, ${unchanged} already up to date.`;
  if (indexed > 0) return `${indexed} scenes indexed.`;
  return 'No scenes to index.';
}

/** The width of the rebuild bar, in whole per cent. */
function progressPercent(current: number, total: number): number {
  return total > 0 ? Math.round((current / total) * 100) : 0;
}

function indexFailure(error: unknown): string {
  const text = errorMessage(error);
  if (/byte index|char boundary|panicked/.test(text)) {
    return `Indexing encountered an unexpected error processing a scene. Please contact support at ${SUPPORT_EMAIL} with your project details.`;
  }
  return `Error: ${text}`;
}

interface Props {
  working: Settings;
  saved: Settings;
  edit(changes: Partial<Settings>): void;
}

export function EmbeddingSection({ working, saved, edit }: Props) {
  const projectId = useProjectStore((s) => s.activeProject?.project_id ?? null);
  const [running, setRunning] = useState(false);
  const [progress, setProgress] = useState<{ current: number; total: number; book: string } | null>(null);
  const [outcome, setOutcome] = useState<string | null>(null);
  const unsaved = working.embedding_provider !== saved.embedding_provider || working.embedding_model !== saved.embedding_model;

  const cards: Array<{ id: EmbeddingProvider; label: string; description: string }> = [
    { id: 'built_in', label: 'Built-in', description: 'Bundled model. Fast, free, works offline.' },
    { id: 'ollama', label: 'Ollama', description: 'Use an Ollama embedding model. Requires Ollama running locally or on your network.' },
  ];
  if (working.provider_type === 'open_ai') {
    cards.push({ id: 'open_ai', label: 'OpenAI', description: "Use OpenAI's embedding API. Requires an API key. Small per-request cost." });
  }

  const rebuild = async (force: boolean) => {
    if (!projectId) {
      setOutcome('No project open. Open a project first.');
      return;
    }
    setRunning(true);
    setOutcome(null);
    setProgress(null);
    const channel = new Channel<IndexProgress>((message) => {
      const data = message?.data ?? {};
      if (typeof data.current === 'number' && typeof data.total === 'number') {
        setProgress({ current: data.current, total: data.total, book: data.book_name ?? '' });
      }
    });
    try {
      setOutcome(indexOutcome(await indexProject(projectId, force, channel)));
    } catch (error) {
      setOutcome(indexFailure(error));
    } finally {
      channel.close();
      setRunning(false);
      setProgress(null);
    }
  };

  return (
    <>
      <h3 className="settings-tab__subtitle">Embedding &amp; Indexing</h3>
      <div className="settings-field">
        <span className="settings-field__label">{settingLabel('embedding_provider')}</span>
        <p className="settings-field__desc">Choose how document embeddings are generated for search and context retrieval.</p>
        <div className="settings-tab__cards">
          {cards.map((card) => (
            <button
              key={card.id}
              className={`option-card ${working.embedding_provider === card.id ? 'option-card--active' : ''}`}
              aria-pressed={working.embedding_provider === card.id}
              onClick={() => edit({ embedding_provider: card.id, ...EMBEDDING_DEFAULTS[card.id] })}
            >
              <span className="option-card__label">{card.label}</span>
              <span className="option-card__desc">{card.description}</span>
            </button>
          ))}
        </div>
      </div>
      {working.embedding_provider === 'built_in' && (
        <p className="settings-field__desc">Using the bundled model. Fast, free, works offline — no configuration needed.</p>
      )}
      {working.embedding_provider === 'ollama' && (
        <ModelSelector
          label={settingLabel('embedding_model')}
          description="Ollama embedding model for document search. Run `ollama pull nomic-embed-text` to install the default."
          value={working.embedding_model}
          models={['nomic-embed-text:v1.5', 'mxbai-embed-large', 'all-minilm', 'snowflake-arctic-embed']}
          onChange={(v) => edit({ embedding_model: v })}
        />
      )}
      {working.embedding_provider === 'open_ai' && (
        <ModelSelector
          label={settingLabel('embedding_model')}
          description="OpenAI embedding model for document search. text-embedding-3-small is recommended (fast and affordable)."
          value={working.embedding_model}
          models={['text-embedding-3-small', 'text-embedding-3-large', 'text-embedding-ada-002']}
          onChange={(v) => edit({ embedding_model: v })}
        />
      )}
      {unsaved && (
        <p className="settings-tab__warning">
          Changing the embedding provider or model will invalidate all existing indexes. You will need to rebuild the index after
          saving.
        </p>
      )}
      <div className="settings-field">
        <div className="settings-field__row">
          <button className="btn" disabled={running || unsaved} onClick={() => void rebuild(false)}>
            {running ? 'Indexing...' : 'Rebuild Index'}
          </button>
          <button
            className="btn"
            disabled={running || unsaved}
            title="Re-embeds all scenes even if unchanged — useful after model updates or issues"
            onClick={() => void rebuild(true)}
          >
            Force Rebuild
          </button>
          {!projectId && <span className="settings-field__desc">No project open</span>}
          {unsaved && <span className="settings-field__desc">Save settings first, then rebuild the index.</span>}
        </div>
        {progress && (
          <div className="index-progress">
            <div className="index-progress__bar">
              <div className="index-progress__fill" style={{ width: `${progressPercent(progress.current, progress.total)}%` }} />
            </div>
            <span className="index-progress__label">{`${progress.current} / ${progress.total} — ${progress.book}`}</span>
          </div>
        )}
        {outcome && <p className="settings-field__outcome">{outcome}</p>}
      </div>
      <Checkbox
        label={settingLabel('auto_index')}
        description={AUTO_INDEX_TEXT[working.embedding_provider] ?? AUTO_INDEX_TEXT.built_in}
        checked={working.auto_index}
        onChange={(v) => edit({ auto_index: v })}
      />
    </>
  );
}
