import { cleanup, render } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { useWorkspaceStore } from '../model/workspaceStore';
import { sampleWorkspace, scene } from '../test/workspaceData';
import { OverviewView } from './OverviewView';

afterEach(cleanup);

it("counts the book's scenes without its front-matter pages, and its words with them", () => {
  const data = sampleWorkspace();
  data.scenes = data.scenes.map((s) => (s.id === 'p1' ? { ...s, word_count: 40 } : s.id === 's1' ? { ...s, word_count: 60, status: 'clean' } : s));
  data.scenes.push(scene('p2', 'fm', 1, { status: 'clean' }));
  useWorkspaceStore.setState({ ...data, selection: null, multiSelect: [] });
  const { container } = render(<OverviewView />);
  const stats = [...container.querySelectorAll('.overview-view__book-row .overview-view__stats span')].map((span) => span.textContent);
  expect(stats).toEqual(['100w (~1)', '5 scenes', '20% reviewed']);
});
