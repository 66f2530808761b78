// Renders a component that is loaded on first use. A failed load (a chunk the
// network lost, an update that removed it) offers another try instead of an
// empty pane.
import { Component, type ComponentType } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import type { LazyComponent } from '../../core/frame/module-descriptor';
import { sameProps } from '../../core/components/pure';
import { FRAME_TEXTS } from '../texts';

type Loaded<P> = { kind: 'loading' } | { kind: 'ready'; component: ComponentType<P> } | { kind: 'failed' };

/**
 * What each loader gave, so that a part shown again (the call manager on the
 * next call) paints in its first frame instead of after a frame of "loading".
 */
const loaded = new WeakMap<LazyComponent<never>, ComponentType<never>>();

function ready<P>(load: LazyComponent<P>): Loaded<P> {
  const component = loaded.get(load as LazyComponent<never>) as ComponentType<P> | undefined;
  return component ? { kind: 'ready', component } : { kind: 'loading' };
}

/**
 * Renders the loaded part again only when one of its props changed: the main
 * screen renders on every change of the calls, and a module's view (the call
 * list of the home pane) must not be redrawn with it. The part's own state and
 * stores still redraw it.
 */
class LoadedPart<P extends object> extends Component<{ component: ComponentType<P>; props: P }> {
  override shouldComponentUpdate(next: { component: ComponentType<P>; props: P }): boolean {
    const { component, props } = this.props;
    return next.component !== component || !sameProps(next.props, props);
  }

  override render() {
    const C = this.props.component;
    return <C {...this.props.props} />;
  }
}

export function Lazy<P extends object>({ load, props }: { load: LazyComponent<P>; props: P }) {
  const [state, setState] = useState<Loaded<P>>(() => ready(load));
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    let live = true;
    const known = ready(load);
    setState(known);
    if (known.kind === 'ready') return;
    load().then(
      (component) => {
        loaded.set(load as LazyComponent<never>, component as ComponentType<never>);
        if (live) setState({ kind: 'ready', component });
      },
      (e: unknown) => {
        console.warn('[frame] Ansicht nicht geladen', e);
        if (live) setState({ kind: 'failed' });
      },
    );
    return () => {
      live = false;
    };
  }, [load, attempt]);
  if (state.kind === 'ready') return <LoadedPart component={state.component} props={props} />;
  if (state.kind === 'failed') {
    return (
      <div class="lazy-failed" role="alert">
        {FRAME_TEXTS.loadFailed}{' '}
        <button type="button" onClick={() => setAttempt((n) => n + 1)}>
          {FRAME_TEXTS.retry}
        </button>
      </div>
    );
  }
  return (
    <div class="lazy-loading" aria-busy="true">
      {FRAME_TEXTS.loading}
    </div>
  );
}
