// The walkthrough's seven steps.
import type { DriveStep } from 'driver.js';

export const TOUR_STEPS: DriveStep[] = [
  {
    element: '[aria-label="Workspace"]',
    popover: {
      title: 'Workspace',
      description:
        "Your story's home base. Organise chapters and scenes as draggable cards, reorder them freely, and switch to overview view to see the narrative arc at a glance.<br><br>Manage your timelines and events in the timeline panel.",
      side: 'right',
      align: 'start',
    },
  },
  {
    element: '[aria-label="Editor"]',
    popover: {
      title: 'Editor',
      description:
        'Ready to write? Open any scene and start writing in the distraction-free editor. Your work saves automatically - just write.',
      side: 'right',
      align: 'start',
    },
  },
  {
    element: '[aria-label="Reader"]',
    popover: {
      title: 'Reader',
      description:
        'Preview your story as a reader would see it. Useful for proof-reading, writing notes and getting a feel for the pacing.',
      side: 'right',
      align: 'start',
    },
  },
  {
    element: '.nav__canon-group',
    popover: {
      title: 'Story Canon',
      description:
        'Build up the people, places, relationships, items and world behind your story. Add as much or as little as you need, and keep important details together as your story grows. <br><br>If you use the AI Assistant, it can also use this information to understand your story.',
      side: 'right',
      align: 'start',
    },
  },
  {
    element: '[aria-label="Notes"]',
    popover: {
      title: 'Notes',
      description:
        'Not sure where to start? Use Notes as a scratch pad for rough ideas, research, plot threads, or anything else you want to explore before committing it to your story.',
      side: 'right',
      align: 'start',
    },
  },
  {
    element: '.chat-panel',
    popover: {
      title: 'AI Assistant',
      description:
        'Chat with an AI that knows your story. Brainstorm ideas, request character-aware dialogue, or ask plot questions. <br><br>Use <strong>@mentions</strong> to pull in canon data.',
      side: 'left',
      align: 'start',
    },
  },
  {
    element: '[aria-label="Settings"]',
    popover: {
      title: 'Settings',
      description:
        'Choose your AI provider and model, configure embedding settings, and adjust editor preferences. You can switch providers anytime.',
      side: 'right',
      align: 'end',
    },
  },
];

/** The step before the chat-panel step, which opens the panel first. */
export const BEFORE_CHAT_STEP = 4;
