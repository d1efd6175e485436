// Whether the author wants AI at all.
import { Icon } from '../../base/Icon';
import { Gradient, NBSP, type WizardScreen } from './parts';

export const QuestionScreen: WizardScreen = {
  picture: 'question',
  Body: ({ flow }) => (
    <>
      <h1 className="setup-wizard__title">
        AI can help when you're <Gradient>stuck</Gradient>
      </h1>
      <p className="setup-wizard__text">
        From big ideas to tiny details, Pagora's AI understands your story and helps you move{NBSP}forward.
      </p>
      <ul className="setup-wizard__list">
        {[
          ['icon-lightbulb', 'Brainstorm ideas'],
          ['icon-search', 'Solve plot problems'],
          ['icon-characters', 'Develop characters'],
          ['icon-pen', 'Rewrite and refine'],
        ].map(([icon, text]) => (
          <li key={text} className="setup-wizard__list-item">
            <Icon name={icon} size={16} />
            {text}
          </li>
        ))}
      </ul>
      <p className="setup-wizard__question">Would you like to use AI in Pagora?</p>
      <p className="setup-wizard__hint">You can always change this later in Settings.</p>
      <div className="setup-wizard__choices">
        <button
          className="setup-wizard__btn setup-wizard__btn--primary"
          onClick={() => flow.dispatch({ type: 'go', choice: 'yes', substep: 'choose-provider' })}
        >
          Yes, let's set it up
        </button>
        <button className="setup-wizard__btn" onClick={() => flow.skipToReady('skip')}>
          Not now
        </button>
      </div>
      <button className="setup-wizard__text-link" onClick={() => flow.skipToReady('no')}>
        I don't want to use AI
      </button>
    </>
  ),
  footer: () => null,
};
