// The last screen: what to do first, and the way into Pagora.
import { useEffect, useState } from 'react';
import type { WizardFlow } from './useWizardFlow';
import { Card, NBSP, type WizardScreen } from './parts';

function Body({ flow }: { flow: WizardFlow }) {
  const { state } = flow;
  // The content fades in just after the screen appears.
  const [shown, setShown] = useState(false);
  useEffect(() => {
    const timer = setTimeout(() => setShown(true), 50);
    return () => clearTimeout(timer);
  }, []);
  const withProvider = state.provider !== null && state.choice === 'yes';
  return (
    <div className={`setup-wizard__ready ${shown ? 'setup-wizard__ready--shown' : ''}`}>
      {withProvider ? (
        <>
          <h1 className="setup-wizard__title">You're all set!</h1>
          <p className="setup-wizard__text">Pagora is ready to help you build amazing stories.</p>
        </>
      ) : (
        <>
          <h1 className="setup-wizard__title">Your story begins now!</h1>
          <p className="setup-wizard__text">Create. Explore. Connect. We can't wait to see what you{NBSP}build.</p>
          {state.choice === 'no' && <p className="setup-wizard__hint">You can enable AI anytime in Settings.</p>}
        </>
      )}
      <div className="setup-wizard__features">
        <Card icon="icon-open-book" title="Start your story" text="Create a new project or use a template." delay={200} />
        <Card icon="icon-characters" title="Build your world" text="Add characters, places and story elements." delay={400} />
        {withProvider && <Card icon="icon-chat-bubble" title="Get AI support" text="Ask questions and get unstuck anytime." delay={600} />}
      </div>
      {state.finishError && (
        <p className="setup-wizard__error" role="alert">
          {state.finishError}
        </p>
      )}
    </div>
  );
}

export const ReadyScreen: WizardScreen = {
  picture: 'ready',
  Body,
  footer: (flow) => (
    <>
      <button className="setup-wizard__btn" onClick={flow.back}>
        Back
      </button>
      <button
        className="setup-wizard__btn setup-wizard__btn--primary"
        disabled={flow.store.saving}
        onClick={() => void flow.finish()}
      >
        Take me to Pagora →
      </button>
    </>
  ),
};
