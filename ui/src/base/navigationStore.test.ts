import { beforeEach, describe, expect, it } from 'vitest';
import { useFocusStore } from './focusStore';
import { useNavigationStore } from './navigationStore';

describe('navigationStore', () => {
  beforeEach(() => {
    useNavigationStore.getState().setDirtyGuard(null);
    useNavigationStore.getState().forceSetPage('welcome');
  });

  it('switches the page and the focus store follows', () => {
    useNavigationStore.getState().setPage('editor');
    expect(useNavigationStore.getState().currentPage).toBe('editor');
    expect(useFocusStore.getState().activePage).toBe('editor');
  });

  it('holds a switch back while the guard answers true, and forceSetPage passes it', () => {
    let dirty = true;
    const nav = useNavigationStore.getState();
    nav.setPage('workspace');
    nav.setDirtyGuard(() => dirty);
    nav.setPage('characters');
    expect(useNavigationStore.getState()).toMatchObject({ currentPage: 'workspace', pendingNavTarget: 'characters' });
    nav.forceSetPage('characters');
    expect(useNavigationStore.getState()).toMatchObject({ currentPage: 'characters', pendingNavTarget: null });
    dirty = false;
    nav.setPage('items');
    expect(useNavigationStore.getState().currentPage).toBe('items');
  });

  it('a new guard replaces the old one', () => {
    const nav = useNavigationStore.getState();
    nav.setDirtyGuard(() => true);
    nav.setDirtyGuard(() => false);
    nav.setPage('reader');
    expect(useNavigationStore.getState().currentPage).toBe('reader');
  });
});

describe('focusStore', () => {
  it('keeps an omitted chapter or scene and clears an explicit null', () => {
    const focus = useFocusStore.getState();
    focus.setFocus('b1', 'c1', 's1');
    focus.setFocus('b2');
    expect(useFocusStore.getState()).toMatchObject({ bookId: 'b2', chapterId: 'c1', sceneId: 's1' });
    focus.setFocus('b2', null);
    expect(useFocusStore.getState()).toMatchObject({ bookId: 'b2', chapterId: null, sceneId: 's1' });
  });
});
