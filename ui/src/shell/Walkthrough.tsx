// The guided tour over the rail, the chat panel and Settings.
import { driver, type Driver, type PopoverDOM } from 'driver.js';
import 'driver.js/dist/driver.css';
import { useEffect } from 'react';
import { storeOrShow } from '../base/failureNotices';
import { windows } from '../ipc/window';
import { useImportStore } from '../import/importStore';
import { useProjectStore } from '../model/projectStore';
import { useSettingsStore } from '../model/settingsStore';
import { saveSettings } from '../model/settingsActions';
import { isChatPanelOpen, setChatPanelOpen } from '../base/layoutStore';
import { useNavigationStore } from '../base/navigationStore';
import { BEFORE_CHAT_STEP, TOUR_STEPS } from './walkthroughSteps';
import { setPage, setShowWalkthrough, shownPage } from '../base/navigation';

let tour: Driver | null = null;
let autoStartUsed = false;
let ending = false;
// The tour opens the chat panel to show it; the author's closed panel comes back when the tour goes.
let openedChat = false;
// The tour's own delays (its start, the step after opening the chat panel); cleared whenever it goes away.
const pending = new Set<ReturnType<typeof setTimeout>>();

function later(run: () => void, ms: number): void {
  const timer = setTimeout(() => {
    pending.delete(timer);
    run();
  }, ms);
  pending.add(timer);
}

function stopKeys(): void {
  document.removeEventListener('keydown', onKey, true);
  pending.forEach((timer) => clearTimeout(timer));
  pending.clear();
}

/** Closes the chat panel again when the tour opened it. */
function restoreChat(): void {
  if (openedChat) setChatPanelOpen(false);
  openedChat = false;
}

/** Removes the tour and stores it as completed. */
function finishTour(): void {
  if (!tour) return;
  tour.destroy();
  tour = null;
  stopKeys();
  restoreChat();
  void storeOrShow('that the walkthrough is finished', () => saveSettings({ walkthrough_completed: true }));
  setShowWalkthrough(false);
}

async function endTour(): Promise<void> {
  if (!tour || ending) return;
  ending = true;
  try {
    if (!tour.isLastStep() && !(await windows().confirm('Are you sure you want to end the walkthrough?'))) return;
    finishTour();
  } finally {
    ending = false;
  }
}

function next(): void {
  if (!tour) return;
  if (tour.isLastStep()) {
    void endTour();
    return;
  }
  if (tour.getActiveIndex() === BEFORE_CHAT_STEP) {
    if (!isChatPanelOpen()) {
      setChatPanelOpen(true);
      openedChat = true;
      later(() => tour?.moveNext(), 300);
      return;
    }
  }
  tour.moveNext();
}

function back(): void {
  if (!tour) return;
  if (tour.isFirstStep()) void endTour();
  else tour.movePrevious();
}

function onKey(event: KeyboardEvent): void {
  if (!tour) return;
  if (event.key === 'ArrowRight') {
    event.preventDefault();
    event.stopPropagation();
    next();
  } else if (event.key === 'ArrowLeft') {
    event.preventDefault();
    event.stopPropagation();
    back();
  } else if (event.key === 'Escape') {
    // The author's way out at any step, as the "Skip tour" button.
    event.preventDefault();
    event.stopPropagation();
    finishTour();
  }
}

function addSkipButton(popover: PopoverDOM): void {
  const skip = document.createElement('button');
  skip.type = 'button';
  skip.className = 'pagora-tour__skip';
  skip.textContent = 'Skip tour';
  skip.addEventListener('click', () => finishTour());
  popover.footerButtons.prepend(skip);
}

export function startTour(): void {
  if (tour || pending.size > 0) return;
  if (shownPage() !== 'workspace') setPage('workspace');
  later(() => {
    if (tour) return;
    tour = driver({
      steps: TOUR_STEPS.map((step, index) =>
        index === 0 ? { ...step, popover: { ...step.popover, disableButtons: ['previous'] } } : step,
      ),
      showProgress: true,
      progressText: '{{current}} of {{total}}',
      showButtons: ['next', 'previous'],
      nextBtnText: 'Next',
      prevBtnText: 'Back',
      doneBtnText: 'Done',
      allowClose: false,
      overlayClickBehavior: 'none',
      allowKeyboardControl: false,
      popoverClass: 'pagora-tour',
      onNextClick: () => next(),
      onDoneClick: () => next(),
      onPrevClick: () => back(),
      onPopoverRender: (popover) => addSkipButton(popover),
    });
    document.addEventListener('keydown', onKey, true);
    tour.drive(0);
  }, 400);
}

/** Removes a running tour without saving anything. */
export function removeTour(): void {
  tour?.destroy();
  tour = null;
  stopKeys();
  restoreChat();
}

export function Walkthrough() {
  const settingsLoaded = useSettingsStore((s) => s.loaded);
  const completed = useSettingsStore((s) => s.settings.walkthrough_completed);
  const hasProject = useProjectStore((s) => s.activeProject !== null);
  const currentPage = useNavigationStore((s) => s.currentPage);
  const showWalkthrough = useNavigationStore((s) => s.showWalkthrough);
  const importing = useImportStore((s) => s.isOpen);

  useEffect(() => {
    if (autoStartUsed || importing || !settingsLoaded || completed || !hasProject || currentPage !== 'workspace') return;
    autoStartUsed = true;
    const timer = setTimeout(startTour, 600);
    // Once the author has begun (a click or a key in the project), the tour waits for the Help menu.
    const authorBegan = () => {
      clearTimeout(timer);
      if (!tour) stopKeys();
      document.removeEventListener('pointerdown', authorBegan, true);
      document.removeEventListener('keydown', authorBegan, true);
    };
    document.addEventListener('pointerdown', authorBegan, true);
    document.addEventListener('keydown', authorBegan, true);
    return () => {
      clearTimeout(timer);
      document.removeEventListener('pointerdown', authorBegan, true);
      document.removeEventListener('keydown', authorBegan, true);
    };
  }, [settingsLoaded, completed, hasProject, currentPage, importing]);

  useEffect(() => {
    if (showWalkthrough && hasProject) startTour();
  }, [showWalkthrough, hasProject]);

  useEffect(() => () => removeTour(), []);
  return null;
}
