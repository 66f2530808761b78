// The "Kalender" pane: the service's calendar widget in a box, with a bar to
// switch between the own calendar and colleagues' (favourites as chips) and
// the "Kalender wechseln" dialog. Each calendar gets a fresh widget: the old
// one is destroyed and the overlays it left in the document are removed.
import { useEffect, useRef, useState } from 'preact/hooks';
import { useDialogKeys } from '../../core/components/use-dialog-keys';
import type { ModuleViewProps } from '../../core/frame/module-descriptor';
import { useStore, type ReadableStore } from '../../core/store';
import { calendarApi } from './api';
import { canSwitch, chips, createCalendarStore, displayName, matches, showsBar, type CalendarState, type CalendarStore, type Colleague } from './calendar-store';
import { NAV_LABEL } from './texts';
import { CALENDAR_TEXTS as T } from './view-texts';
import { loadOrvoCal, type OrvoCal, type OrvoCalHandle, type OrvoCalOptions } from './widget-loader';
import './calendar.css';

/** The class of every element the widget adds to the document outside its box (dialogs, pop-overs). */
export const OVERLAY_CLASS = 'orvocal__ov';

export function removeOverlays(doc: Document = document): void {
  for (const el of doc.querySelectorAll(`.${OVERLAY_CLASS}`)) el.remove();
}

export function widgetOptions(chosen: string | null): OrvoCalOptions {
  const base = { apiBase: '', fetchOpts: { credentials: 'include' as const } };
  return chosen ? { ...base, email: chosen } : { ...base, birthdays: true };
}

export interface CalendarViewProps extends Partial<ModuleViewProps> {
  /** Replace the roster request (tests). */
  calendarColleagues?: () => ReturnType<typeof calendarApi.calendarColleagues>;
  /** Replace the script loader (tests). */
  loadWidget?: () => Promise<OrvoCal>;
  /** Whether the company has the calendar; from the module's runtime when not given. */
  available?: ReadableStore<boolean | undefined>;
}

const UNKNOWN: ReadableStore<boolean | undefined> = { get: () => undefined, subscribe: () => () => undefined };

export function CalendarView({ ctx, runtime, calendarColleagues = calendarApi.calendarColleagues, loadWidget = loadOrvoCal, available }: CalendarViewProps) {
  const isAvailable = useStore(available ?? runtime?.available ?? UNKNOWN);
  if (isAvailable === false) {
    return (
      <section class="cal-view" aria-labelledby="cal-head">
        <h2 id="cal-head">{NAV_LABEL}</h2>
        <div class="cal-unavailable" role="status">
          <strong>{T.unavailableTitle}</strong>
          <p>{T.unavailableText}</p>
        </div>
      </section>
    );
  }
  return <CalendarPane me={ctx?.me?.user?.email ?? ''} calendarColleagues={calendarColleagues} loadWidget={loadWidget} />;
}

interface PaneProps {
  me: string;
  calendarColleagues: () => ReturnType<typeof calendarApi.calendarColleagues>;
  loadWidget: () => Promise<OrvoCal>;
}

function CalendarPane({ me, calendarColleagues, loadWidget }: PaneProps) {
  const [store] = useState<CalendarStore>(() => createCalendarStore({ calendarColleagues, me }));
  useEffect(() => store.start(), [store]);
  const s = useStore(store.state);
  const chosenColleague = s.chosen ? s.colleagues.find((c) => c.email === s.chosen) : undefined;

  return (
    <section class="cal-view" aria-labelledby="cal-head">
      <h2 id="cal-head" class="cal-visually-hidden">
        {NAV_LABEL}
      </h2>
      {showsBar(s) ? <CalendarBar s={s} store={store} /> : null}
      {s.chosen ? <p class="cal-note">{T.colleagueNote(displayName(chosenColleague, s.chosen))}</p> : null}
      {/* A new box per calendar: nothing of the old widget can linger in it. */}
      <WidgetBox key={s.chosen ?? ''} chosen={s.chosen} loadWidget={loadWidget} />
      {s.dialogOpen ? <SwitchDialog s={s} store={store} /> : null}
    </section>
  );
}

function WidgetBox({ chosen, loadWidget }: { chosen: string | null; loadWidget: () => Promise<OrvoCal> }) {
  const box = useRef<HTMLDivElement>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let gone = false;
    let handle: OrvoCalHandle | null = null;
    loadWidget().then(
      (widget) => {
        if (gone || !box.current) return;
        try {
          handle = widget.mount(box.current, widgetOptions(chosen));
        } catch (e) {
          setError(e instanceof Error && e.message ? e.message : T.loadFailed);
        }
      },
      (e: unknown) => {
        if (!gone) setError(e instanceof Error && e.message ? e.message : T.loadFailed);
      },
    );
    return () => {
      gone = true;
      try {
        handle?.destroy();
      } catch {
        // A widget that fails to tidy up must not keep the next one from mounting.
      }
      removeOverlays();
    };
  }, [chosen, loadWidget]);
  return error ? (
    <p class="cal-error" role="alert">
      {error}
    </p>
  ) : (
    <div class="cal-widget" ref={box} />
  );
}

function CalendarBar({ s, store }: { s: CalendarState; store: CalendarStore }) {
  return (
    <nav class="cal-bar" aria-label={NAV_LABEL}>
      <button type="button" class="cal-chip" aria-pressed={s.chosen === null} title={s.me || T.ownTitle} onClick={() => store.choose(null)}>
        {T.own}
      </button>
      {chips(s).map((c) => (
        <button type="button" key={c.email} class="cal-chip" aria-pressed={s.chosen === c.email} title={c.email} onClick={() => store.choose(c.email)}>
          {displayName(c, c.email)}
        </button>
      ))}
      {canSwitch(s) ? (
        <button type="button" class="cal-switch" onClick={() => store.openDialog()}>
          {T.switchCalendar}
        </button>
      ) : null}
    </nav>
  );
}

function SwitchDialog({ s, store }: { s: CalendarState; store: CalendarStore }) {
  const search = useRef<HTMLInputElement>(null);
  const [close] = useState(() => () => store.closeDialog());
  useDialogKeys(search, close);
  const found = s.colleagues.filter((c) => matches(c, s.query));
  return (
    <div class="overlay" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div class="dialog cal-dialog" role="dialog" aria-modal="true" aria-labelledby="cal-switch-head">
        <h3 id="cal-switch-head">{T.switchCalendar}</h3>
        <input
          ref={search}
          type="search"
          class="cal-search"
          placeholder={T.search}
          aria-label={T.search}
          value={s.query}
          onInput={(e) => store.setQuery(e.currentTarget.value)}
        />
        <ul class="cal-people">
          <li class="cal-person">
            <button type="button" class="cal-pick" aria-current={s.chosen === null ? 'true' : undefined} onClick={() => store.choose(null)}>
              <strong>{T.own}</strong>
              <span class="cal-mail">{s.me}</span>
            </button>
          </li>
          {found.map((c) => (
            <Person key={c.email} c={c} s={s} store={store} />
          ))}
        </ul>
        {found.length === 0 ? <p class="cal-nobody">{T.nobody}</p> : null}
        <div class="dialog-buttons">
          <button type="button" onClick={close}>
            {T.close}
          </button>
        </div>
      </div>
    </div>
  );
}

function Person({ c, s, store }: { c: Colleague; s: CalendarState; store: CalendarStore }) {
  const fav = s.favourites.includes(c.email);
  const label = fav ? T.starOff : T.starOn;
  return (
    <li class="cal-person">
      <button type="button" class="cal-pick" aria-current={s.chosen === c.email ? 'true' : undefined} onClick={() => store.choose(c.email)}>
        <strong>{displayName(c, c.email)}</strong>
        <span class="cal-mail">{c.email}</span>
      </button>
      <button type="button" class={`cal-star${fav ? ' cal-star-on' : ''}`} aria-pressed={fav} title={label} aria-label={`${label}: ${displayName(c, c.email)}`} onClick={() => store.toggleFavourite(c.email)}>
        {fav ? '★' : '☆'}
      </button>
    </li>
  );
}
