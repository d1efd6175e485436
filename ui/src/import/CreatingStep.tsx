// The step between Structure and Save: the project is made from the chapters kept, once per visit.
import { Loader2 } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { Channel, errorMessage } from '../ipc';
import { indexProject } from '../model/settingsApi';
import type { IndexProgress } from '../model/settingsTypes';
import { useImportStore } from './importStore';
import { createProjectWith } from '../model/projectActions';
import { createProjectFromImport } from '../ipc/calls';

async function createProject(): Promise<void> {
  const { projectName, bookTitle, chapters, parsed, setError, setStep } = useImportStore.getState();
  const name = projectName.trim();
  const title = bookTitle.trim() || name;
  const kept = chapters
    .filter((chapter) => !chapter.excluded)
    .map((chapter) => ({ title: chapter.title, scenes: chapter.scenes.map(({ title, content }) => ({ title, content })) }));
  let created;
  try {
    created = await createProjectFromImport({ name, bookTitle: title, chapters: kept, frontMatter: parsed?.front_matter ?? '' });
  } catch (error) {
    setError(errorMessage(error));
    setStep('structure');
    return;
  }
  const project = created.project_info;
  await createProjectWith(async () => project);
  // Indexing runs in the background; its messages are not shown.
  const progress = new Channel<IndexProgress>();
  indexProject(project.project_id, false, progress)
    .catch((error) => console.error('Background indexing after import failed:', error))
    .finally(() => progress.close());
  if (useImportStore.getState().step === 'creating') setStep('save');
}

export function CreatingStep() {
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void createProject();
  }, []);
  return (
    <div className="import-step import-step--centred">
      <Loader2 className="import-spin" size={36} aria-hidden="true" />
      <p className="import-step__title">Creating project...</p>
      <p className="import-step__text">Setting up book structure and writing manuscript files</p>
    </div>
  );
}
