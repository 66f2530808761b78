// The service's calendar widget is a script of its own (/api/calendar/orvocal.js)
// that defines the page global OrvoCal. It is loaded once per page: every
// mount waits on the same promise. A load that failed is forgotten, so the
// next mount tries again instead of showing the old failure for ever.
import { CALENDAR_TEXTS as T } from './view-texts';

export const WIDGET_SRC = '/api/calendar/orvocal.js';

export interface OrvoCalOptions {
  /** "" for the page's own origin. */
  apiBase: string;
  fetchOpts: { credentials: 'include' };
  /** A colleague's calendar; without it the own one. */
  email?: string;
  /** With the contacts' birthdays (own calendar only). */
  birthdays?: boolean;
}

export interface OrvoCalHandle {
  destroy(): void;
}

export interface OrvoCal {
  mount(element: HTMLElement, options: OrvoCalOptions): OrvoCalHandle;
}

type WithOrvoCal = { OrvoCal?: unknown };

function widgetOf(win: WithOrvoCal): OrvoCal | null {
  const w = win.OrvoCal as Partial<OrvoCal> | null | undefined;
  return w && typeof w.mount === 'function' ? (w as OrvoCal) : null;
}

export interface WidgetLoaderDeps {
  doc?: Document;
  win?: WithOrvoCal;
  src?: string;
}

export function createWidgetLoader({ doc = document, win = window as WithOrvoCal, src = WIDGET_SRC }: WidgetLoaderDeps = {}): () => Promise<OrvoCal> {
  let pending: Promise<OrvoCal> | null = null;

  const load = () =>
    new Promise<OrvoCal>((resolve, reject) => {
      const present = widgetOf(win);
      if (present) return resolve(present);
      const script = doc.createElement('script');
      script.src = src;
      script.async = true;
      const fail = () => {
        script.remove();
        reject(new Error(T.loadFailed));
      };
      script.onerror = fail;
      // A script that runs but defines no widget (an error page, a proxy's answer) is a failure too.
      script.onload = () => {
        const widget = widgetOf(win);
        if (widget) resolve(widget);
        else fail();
      };
      doc.head.appendChild(script);
    });

  return () => {
    pending ??= load().catch((e: unknown) => {
      pending = null;
      throw e;
    });
    return pending;
  };
}

/** The page's one loader. */
export const loadOrvoCal = createWidgetLoader();
