// The six numbered steps of the import wizard; those before the current one are marked done.
import { Check } from 'lucide-react';
import type { ImportStep } from './importStore';
import { visibleStepIndex, WIZARD_STEPS } from './wizardSteps';

export function StepIndicator({ step }: { step: ImportStep }) {
  const current = visibleStepIndex(step);
  return (
    <ol className="import-steps" aria-label="Import steps">
      {WIZARD_STEPS.map((entry, index) => {
        const state = index < current ? 'done' : index === current ? 'active' : 'upcoming';
        return (
          <li
            key={entry.label}
            className={`import-steps__step import-steps__step--${state}`}
            aria-current={state === 'active' ? 'step' : undefined}
          >
            <span className="import-steps__number" aria-hidden="true">
              {state === 'done' ? <Check size={12} strokeWidth={3} /> : index + 1}
            </span>
            <span className="import-steps__label">{entry.label}</span>
          </li>
        );
      })}
    </ol>
  );
}
