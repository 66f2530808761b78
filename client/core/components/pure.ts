import { Component, h, type ComponentType, type FunctionComponent } from 'preact';

/** Whether two props objects hold the same values under the same keys. */
export function sameProps(a: object, b: object): boolean {
  const ka = Object.keys(a);
  if (ka.length !== Object.keys(b).length) return false;
  return ka.every((k) => (a as Record<string, unknown>)[k] === (b as Record<string, unknown>)[k]);
}

/**
 * The component, drawn again only when a prop changed. For parts of the main
 * screen that follow their own stores: the screen renders on every change of
 * the calls and would otherwise redraw them all while an incoming call waits
 * for its first frame.
 */
export function pure<P extends object>(render: FunctionComponent<P>): ComponentType<P> {
  class Pure extends Component<P> {
    static override displayName = render.displayName ?? render.name;

    override shouldComponentUpdate(next: P): boolean {
      return !sameProps(this.props, next);
    }

    override render(props: P) {
      return h(render as FunctionComponent<object>, props);
    }
  }
  return Pure as unknown as ComponentType<P>;
}
