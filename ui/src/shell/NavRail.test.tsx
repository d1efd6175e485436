import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { setTransport } from '../ipc';
import { useProjectStore } from '../model/projectStore';
import { fakeBackEnd } from '../test/fakeBackEnd';
import { testProject } from '../test/fixtures';
import '../base/i18n';
import { NavRail, PREVIEW_TOAST } from './NavRail';
import { useNavigationStore } from '../base/navigationStore';
import { useOutlinePreviewStore } from '../base/outlinePreview';

const project = testProject({ name: 'N' });

afterEach(() => {
  setTransport(null);
  useProjectStore.setState({ activeProject: null });
  useOutlinePreviewStore.setState({ active: false });
});

const labels = () => screen.getAllByRole('button').map((b) => b.getAttribute('aria-label'));

describe('NavRail', () => {
  it('shows only Projects and Settings without a project', () => {
    render(<NavRail />);
    expect(labels()).toEqual(['Projects', 'Settings']);
    expect(screen.getByRole('navigation', { name: 'Pagora navigation' })).toBeTruthy();
  });

  it('shows every page of a project in its groups and switches pages', () => {
    useProjectStore.setState({ activeProject: project });
    useNavigationStore.getState().forceSetPage('workspace');
    render(<NavRail />);
    expect(labels()).toEqual([
      'Projects',
      'Workspace',
      'Editor',
      'Reader',
      'Characters',
      'Relationships',
      'Locations',
      'Items',
      'Worldbuilding',
      'Timeline',
      'Notes',
      'Settings',
    ]);
    expect(screen.getByRole('group', { name: 'Story Canon' }).className).toBe('nav__canon-group');
    expect(screen.getByLabelText('Workspace').getAttribute('aria-current')).toBe('page');
    fireEvent.click(screen.getByLabelText('Characters'));
    expect(useNavigationStore.getState().currentPage).toBe('characters');
    expect(screen.getByLabelText('Characters').className).toContain('nav__item--active');
  });

  it('keeps the project open and shows the toast while an outline preview is active', () => {
    const back = fakeBackEnd({});
    useProjectStore.setState({ activeProject: project });
    useOutlinePreviewStore.setState({ active: true });
    useNavigationStore.getState().forceSetPage('workspace');
    render(<NavRail />);
    fireEvent.click(screen.getByLabelText('Projects'));
    expect(screen.getByText(PREVIEW_TOAST)).toBeTruthy();
    expect(useProjectStore.getState().activeProject).not.toBeNull();
    expect(back.calls.length).toBe(0);
  });
});
