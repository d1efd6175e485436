// Step 2: the proposed chapters, their names and which of them are kept, before the project is made.
import { AlertTriangle, ChevronDown, ChevronRight } from 'lucide-react';
import { useState } from 'react';
import { textStorage } from '../base/storage';
import { windows } from '../ipc/window';
import { MAKER_SITE } from '../model/catalogue';
import { useImportStore, type ChapterEntry } from './importStore';
import { frontMatterExcerpt, frontMatterLabel, structureSummary } from './wizardSteps';

const STRUCTURE_HELP_KEY = 'pagora:import-show-structure-help';

function ChapterRow({
  chapter,
  index,
  expanded,
  onExpand,
}: {
  chapter: ChapterEntry;
  index: number;
  expanded: boolean;
  onExpand(): void;
}) {
  const store = useImportStore.getState();
  const many = chapter.scenes.length > 1;
  return (
    <li className={`import-chapter${chapter.excluded ? ' import-chapter--excluded' : ''}`}>
      <div className="import-chapter__row">
        <button
          className="import-chapter__expand"
          aria-label={expanded ? 'Collapse chapter' : 'Expand chapter'}
          aria-expanded={expanded}
          onClick={onExpand}
        >
          {expanded ? <ChevronDown size={16} /> : <ChevronRight size={16} />}
        </button>
        <input
          className="field__input import-chapter__title"
          aria-label={`Chapter ${index + 1} title`}
          value={chapter.title}
          disabled={chapter.excluded}
          onChange={(event) => store.setChapterTitle(index, event.target.value)}
        />
        <span className="import-chapter__count">
          {`${chapter.word_count.toLocaleString()} words`}
          {many && ` · ${chapter.scenes.length} scenes`}
        </span>
        <button
          className="btn btn--small"
          title={chapter.excluded ? 'Include chapter' : 'Exclude chapter'}
          onClick={() => store.toggleExcluded(index)}
        >
          {chapter.excluded ? 'Include' : 'Exclude'}
        </button>
      </div>
      {expanded && !chapter.excluded && (
        <div className="import-chapter__details">
          <p className="import-chapter__preview">{chapter.preview}</p>
          {many && (
            <ul className="import-chapter__scenes">
              {chapter.scenes.map((scene, at) => (
                <li key={at} className="import-chapter__scene">
                  <span className="import-chapter__scene-title">{scene.title || `Scene ${at + 1}`}</span>
                  <span className="import-chapter__count">{`${scene.word_count.toLocaleString()} words`}</span>
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
    </li>
  );
}

export function StructureStep() {
  const error = useImportStore((s) => s.error);
  const projectName = useImportStore((s) => s.projectName);
  const bookTitle = useImportStore((s) => s.bookTitle);
  const chapters = useImportStore((s) => s.chapters);
  const frontMatter = useImportStore((s) => s.parsed?.front_matter ?? '');
  const [expanded, setExpanded] = useState<number | null>(null);
  const [showHelp, setShowHelp] = useState(() => textStorage().getItem(STRUCTURE_HELP_KEY) !== 'false');
  const store = useImportStore.getState();

  const toggleHelp = () => {
    const next = !showHelp;
    setShowHelp(next);
    textStorage().setItem(STRUCTURE_HELP_KEY, String(next));
  };
  const canCreate = projectName.trim() !== '' && chapters.some((chapter) => !chapter.excluded);

  return (
    <div className="import-step">
      <div className="import-step__scroll">
        {error && (
          <div className="import-banner import-banner--error" role="alert">
            <AlertTriangle size={16} aria-hidden="true" />
            <span className="import-banner__text">{error}</span>
            <button className="import-banner__dismiss" aria-label="Dismiss" onClick={() => store.setError(null)}>
              ×
            </button>
          </div>
        )}
        <div className="import-fields">
          <label className="import-field">
            <span className="import-field__label">Project Name</span>
            <input
              className="field__input"
              placeholder="My Novel"
              value={projectName}
              onChange={(event) => store.setProjectName(event.target.value)}
            />
          </label>
          <label className="import-field">
            <span className="import-field__label">Book Title</span>
            <input
              className="field__input"
              placeholder="Book title"
              value={bookTitle}
              onChange={(event) => store.setBookTitle(event.target.value)}
            />
          </label>
        </div>
        {frontMatter && (
          <div className="import-front-matter">
            <span className="import-front-matter__label">{frontMatterLabel(frontMatter)}</span>
            <p className="import-front-matter__text">{frontMatterExcerpt(frontMatter)}</p>
          </div>
        )}
        <p className="import-summary">{structureSummary(chapters)}</p>
        <ul className="import-chapters">
          {chapters.map((chapter, index) => (
            <ChapterRow
              key={index}
              chapter={chapter}
              index={index}
              expanded={expanded === index}
              onExpand={() => setExpanded(expanded === index ? null : index)}
            />
          ))}
        </ul>
        <section className="import-structure-help">
          <button className="import-structure-help__toggle" aria-expanded={showHelp} onClick={toggleHelp}>
            {showHelp ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
            <span>Doesn't look right?</span>
          </button>
          {showHelp && (
            <div className="import-structure-help__body">
              <p>
                Every manuscript is different. The importer automatically detects common chapter headings (e.g. “Chapter 1”,
                “CHAPTER I”) and scene breaks (<code>***</code>, <code>---</code>, <code>~~~</code> or{' '}
                <code>Scene 1 — Title</code> headings). If something looks wrong,{' '}
                <button className="import-link" onClick={() => void windows().openExternal(`${MAKER_SITE}/feedback`)}>
                  let us know
                </button>{' '}
                so we can improve it.
              </p>
              <p>If the structure isn't quite right, try editing your manuscript file and re-importing:</p>
              <ul className="import-tips">
                <li>
                  <strong>Remove non-story pages</strong> — delete any table of contents, dedications, forewords, or
                  appendices
                </li>
                <li>
                  <strong>Use consistent chapter headings</strong> — e.g. “Chapter 1”, “CHAPTER I”, or “## Chapter One” at
                  the start of a line
                </li>
                <li>
                  <strong>Use our chapter markers</strong> for guaranteed results: <code>[chapter] or [chapter: Title Here]</code>
                </li>
                <li>
                  <strong>Add scene markers</strong> for finer control: <code>[scene] or [scene: Brief scene description]</code>
                </li>
              </ul>
              <button className="btn btn--small" onClick={() => store.reset()}>
                Re-upload manuscript
              </button>
            </div>
          )}
        </section>
      </div>
      <footer className="import-step__footer">
        <button className="btn" onClick={() => store.reset()}>
          Back
        </button>
        <button className="btn btn--primary" disabled={!canCreate} onClick={() => store.setStep('creating')}>
          Create Project
        </button>
      </footer>
    </div>
  );
}
