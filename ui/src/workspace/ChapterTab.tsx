// The sidebar's tab of a chapter: name and summary.
import { WriteWithAiButton } from './SummaryControls';
import { writeChapterSummaryWithAi } from '../model/summaries';
import { chapterName, chaptersOf, isFrontMatterChapter, isLocked, pageEstimate, scenesOf } from '../model/workspaceData';
import { openChapterInEditor } from './workspaceActions';
import { useWorkspaceStore } from '../model/workspaceStore';
import { updateChapter } from '../model/workspaceTree';
import { projectId, Field, Details, Header, SaveError, useForm } from './SidebarForm';

export function ChapterTab({ chapterId }: { chapterId: string }) {
  const { books, chapters, scenes } = useWorkspaceStore();
  const chapter = chapters.find((c) => c.id === chapterId) ?? null;
  const { form, dirty, error, change, saved, flushWith } = useForm(chapter ? { name: chapter.name, summary: chapter.summary } : null);
  if (!chapter || !form) return null;
  const locked = isLocked(books.find((b) => b.id === chapter.book_id)?.status);
  const own = scenesOf({ scenes }, chapter.id);
  const words = own.reduce((sum, s) => sum + s.word_count, 0);
  const frontMatter = isFrontMatterChapter(chapter);
  const save = async () => saved(await updateChapter(projectId(), chapter.id, form.name, form.summary));
  flushWith(save);
  return (
    <div className="sidebar__tab-body">
      <Header icon="icon-doc-text" title={frontMatter ? 'Book Pages' : chapterName(chapter, chaptersOf({ chapters }, chapter.book_id))} locked={locked} dirty={dirty} onSave={() => void save()} />
      <SaveError text={error} />
      <Details rows={[['Scenes', own.length], ['Words', words.toLocaleString()], ['Est. Pages', pageEstimate(words)]]} />
      {!frontMatter && (
        <section className="sidebar__section sidebar__form">
          <Field label="Title">
            <input className="field__input" value={form.name} disabled={locked} onChange={(event) => change({ name: event.target.value })} />
          </Field>
          <Field label="Summary">
            <textarea className="field__input" rows={6} placeholder="Describe your chapter..." value={form.summary} disabled={locked} onChange={(event) => change({ summary: event.target.value })} />
          </Field>
          {!locked && own.some((s) => s.word_count > 0) && (
            <WriteWithAiButton
              write={() => writeChapterSummaryWithAi(projectId(), chapter.id)}
              onWritten={(text) => {
                change({ summary: text });
                saved(true);
              }}
            />
          )}
        </section>
      )}
      <footer className="sidebar__footer">
        <button type="button" className="btn btn--primary" onClick={() => openChapterInEditor(chapter)}>
          Open in Editor
        </button>
      </footer>
    </div>
  );
}
