// The first screen: what Pagora is for.
import { Card, Gradient, NBSP, type WizardScreen } from './parts';

export const WelcomeScreen: WizardScreen = {
  picture: 'welcome',
  Body: () => (
    <>
      <h1 className="setup-wizard__title">
        Welcome to <Gradient>Pagora</Gradient>
      </h1>
      <p className="setup-wizard__lead">Where ideas become incredible stories.</p>
      <p className="setup-wizard__text">
        Pagora helps you organise every part of your story so you can focus on what matters most...
        <br />
        bringing it to{NBSP}life!
      </p>
      <div className="setup-wizard__features">
        <Card icon="icon-characters" title="Know your characters" text="Keep them consistent and memorable." delay={200} />
        <Card icon="icon-location" title="Build rich worlds" text="Create places, lore and rules that make sense." delay={280} />
        <Card icon="icon-time" title="See the big picture" text="Timelines, plots and arcs all in one place." delay={360} />
        <Card icon="icon-ai" title="Get unstuck" text="AI assistance when you need fresh ideas." delay={440} />
      </div>
    </>
  ),
  footer: (flow) => (
    <button className="setup-wizard__btn setup-wizard__btn--primary" onClick={() => flow.dispatch({ type: 'go', step: 'ai-setup' })}>
      Let's Begin →
    </button>
  ),
};
