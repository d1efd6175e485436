// AI summaries written back with the ordinary update commands: the single buttons, the Editor's chapter
// action and its scene button. The book's cascade is in bookSummaryStore.
import { bestEffort } from '../base/bestEffort';
import { useEditorStore } from './editorStore';
import type { Scene } from './manuscript';
import { errorMessage, invoke } from '../ipc';
import { sceneFields, setSynopsisStale, updateScene } from './workspaceApi';
import { useWorkspaceStore } from './workspaceStore';

export type SummaryTarget = 'book' | 'chapter' | 'scene';

export const EMPTY_SUMMARY = 'AI returned an empty response — check your summarise model in Settings → AI';
export const EMPTY_RESPONSE = 'AI returned an empty response';

export const generateAiSummary = (projectId: string, targetType: SummaryTarget, targetId: string) =>
  invoke<string>('generate_ai_summary', { projectId, targetType, targetId });

export const isBlank = (text: unknown) => typeof text !== 'string' || text.trim() === '';

/** The summary of a target, failing with `empty` when the model answered nothing. */
export async function summaryOf(projectId: string, type: SummaryTarget, id: string, empty: string): Promise<string> {
  const text = await generateAiSummary(projectId, type, id);
  if (isBlank(text)) throw empty;
  return text;
}

/** Stores a scene's synopsis (its other fields as they are) and clears its stale flag in every copy. */
export async function writeSceneSynopsis(projectId: string, scene: Scene, text: string): Promise<void> {
  const workspace = useWorkspaceStore.getState();
  if (workspace.scenes.some((s) => s.id === scene.id)) {
    if (!(await workspace.updateScene(projectId, scene.id, { synopsis: text }))) throw useWorkspaceStore.getState().error ?? 'Not saved';
  } else {
    await updateScene(projectId, scene.id, { ...sceneFields(scene), synopsis: text });
  }
  useEditorStore.setState((state) => ({ scenes: state.scenes.map((s) => (s.id === scene.id ? { ...s, synopsis: text, synopsis_stale: false } : s)) }));
}

/** The Workspace sidebar's "Write with AI" of a chapter; answers the stored text or throws the error text. */
export async function writeChapterSummaryWithAi(projectId: string, chapterId: string): Promise<string> {
  const text = await summaryOf(projectId, 'chapter', chapterId, EMPTY_SUMMARY);
  const workspace = useWorkspaceStore.getState();
  const chapter = workspace.chapters.find((c) => c.id === chapterId);
  if (!chapter) throw 'Chapter not found';
  if (!(await workspace.updateChapter(projectId, chapterId, chapter.name, text))) throw useWorkspaceStore.getState().error ?? 'Not saved';
  return text;
}

/** The Workspace sidebar's "Write with AI" of a scene. */
export async function writeSceneSummaryWithAi(projectId: string, sceneId: string): Promise<string> {
  const text = await summaryOf(projectId, 'scene', sceneId, EMPTY_SUMMARY);
  const scene = useWorkspaceStore.getState().scenes.find((s) => s.id === sceneId);
  if (!scene) throw 'Scene not found';
  await writeSceneSynopsis(projectId, scene, text);
  return text;
}

/** The Editor's scene button: the synopsis written and its stale flag cleared. */
export async function summariseSceneInEditor(projectId: string, scene: Scene): Promise<string> {
  const text = await summaryOf(projectId, 'scene', scene.id, EMPTY_RESPONSE);
  await writeSceneSynopsis(projectId, scene, text);
  void bestEffort("clearing the new synopsis's outdated mark", setSynopsisStale(projectId, scene.id, false));
  return text;
}

export type ChapterChoice = 'chapter' | 'missing' | 'all';

/** The scenes of a chapter that have prose and no synopsis, those "Fill missing" summarises. */
export const missingSynopses = (scenes: Scene[]) => scenes.filter((s) => s.word_count > 0 && isBlank(s.synopsis));

export function scenesToDo(scenes: Scene[], choice: ChapterChoice): Scene[] {
  if (choice === 'all') return scenes.filter((s) => s.word_count > 0);
  if (choice === 'missing') return missingSynopses(scenes);
  return [];
}

export function failedScenesText(failed: number): string {
  return `Done (${failed} scene${failed > 1 ? 's' : ''} failed)`;
}

export interface ChapterOutcome {
  summary: string | null;
  error: string | null;
}

/**
 * The Editor's chapter action: the chosen scenes one after another (a failed one is counted and skipped),
 * then the chapter, written with its current title.
 */
export async function summariseChapterInEditor(
  projectId: string,
  chapter: { id: string; title: string },
  scenes: Scene[],
  choice: ChapterChoice,
  progress: (text: string) => void,
): Promise<ChapterOutcome> {
  try {
    const todo = scenesToDo(scenes, choice);
    let failed = 0;
    for (const [index, scene] of todo.entries()) {
      progress(`Scene synopses (${index + 1}/${todo.length})…`);
      try {
        const text = await summaryOf(projectId, 'scene', scene.id, 'Empty response');
        await writeSceneSynopsis(projectId, scene, text);
        void bestEffort("clearing the new synopsis's outdated mark", setSynopsisStale(projectId, scene.id, false));
      } catch (failure) {
        console.error('Scene synopsis failed:', failure);
        failed += 1;
      }
    }
    if (todo.length > 0) progress('Chapter summary…');
    const text = await generateAiSummary(projectId, 'chapter', chapter.id);
    if (isBlank(text)) return { summary: null, error: EMPTY_RESPONSE };
    await useEditorStore.getState().updateChapter(projectId, chapter.id, chapter.title, text);
    return { summary: text, error: failed > 0 ? failedScenesText(failed) : null };
  } catch (failure) {
    return { summary: null, error: errorMessage(failure) };
  }
}
