// The reachability controls of the main screen: the three tiles (forwarding
// templates, reachability switches, ring groups), the icon rail with its
// pop-overs, the state chips, and the shapes the layouts put them in (right
// column, compact bar, mobile sheet). They render the reachability state and
// call its operations; nothing here keeps state of the service's.
import type { ComponentChildren, JSX } from 'preact';
import { useEffect, useId, useRef, useState } from 'preact/hooks';
import { useStore, type ReadableStore } from '../../core/store';
import type { ForwardType } from './api';
import { readColumnShape, writeColumnShape, type ColumnShape, type ForwardPreset } from './local-settings';
import { anyForward, clirOn, unsavedForwards, type Reachability, type ReachState } from './reachability';
import { forwardTypeLabel, REACH_TEXTS as T } from './texts';
import './routing.css';
import { pure } from '../../core/components/pure';

export interface ReachViewProps {
  reach: Reachability;
  /** Opens the settings rubric where templates are made. */
  editForwards(): void;
}

function useReach(reach: Reachability): ReachState {
  return useStore(reach.state);
}

interface SwitchRowProps {
  label: string;
  sub?: string;
  on: boolean;
  disabled: boolean;
  onChange(on: boolean): void;
}

/** A whole row is the switch: its label and sub-line are its name. */
export function SwitchRow({ label, sub, on, disabled, onChange }: SwitchRowProps) {
  return (
    <button type="button" role="switch" aria-checked={on} class="reach-row" disabled={disabled} onClick={() => onChange(!on)}>
      <span class="reach-row-text">
        <span class="reach-row-label">{label}</span>
        {sub ? <span class="reach-row-sub">{sub}</span> : null}
      </span>
      <span class="reach-knob" aria-hidden="true" />
    </button>
  );
}

function Tile({ title, action, children, sub }: { title: string; action?: ComponentChildren; children: ComponentChildren; sub?: boolean }) {
  const id = useId();
  const Heading = sub ? 'h3' : 'h2';
  return (
    <section class="reach-tile" aria-labelledby={id}>
      <div class="reach-tile-head">
        <Heading id={id}>{title}</Heading>
        {action}
      </div>
      {children}
    </section>
  );
}

const presetSub = (p: ForwardPreset, label: string) => (p.type === 'always' ? label : `${forwardTypeLabel(p.type)} · ${label}`);

/** The template rows and the rows of forwardings no template matches. */
function ForwardRows({ reach, short }: { reach: Reachability; short?: boolean }) {
  const s = useReach(reach);
  const unsaved = unsavedForwards(s);
  if (s.presets.length === 0 && unsaved.length === 0) return <p class="reach-empty">{short ? T.noForwardsShort : T.noForwards}</p>;
  const always = s.presets.filter((p) => p.type === 'always').length;
  return (
    <>
      {s.presets.map((p) => (
        <SwitchRow
          key={p.id}
          label={p.label}
          sub={presetSub(p, reach.targetLabel(p.target))}
          on={reach.presetActive(p)}
          disabled={reach.disabled(`fwd:${p.type}`)}
          onChange={(on) => void reach.togglePreset(p, on)}
        />
      ))}
      {unsaved.map(({ type, target }) => (
        <SwitchRow
          key={`unsaved-${type}`}
          label={reach.targetLabel(target)}
          sub={T.notSaved(forwardTypeLabel(type))}
          on
          disabled={reach.disabled(`fwd:${type}`)}
          onChange={() => void reach.clearFwd(type as ForwardType)}
        />
      ))}
      {always > 1 ? <p class="reach-note">{T.oneAlways}</p> : null}
    </>
  );
}

function EditButton({ onClick }: { onClick(): void }) {
  return (
    <button type="button" class="reach-icon-button" aria-label={T.editForwards} title={T.editForwards} onClick={onClick}>
      <span aria-hidden="true">✎</span>
    </button>
  );
}

interface Switch {
  key: string;
  label: string;
  sub: string;
  title: string;
  icon: string;
  on: boolean;
  set(on: boolean): Promise<boolean>;
}

/** The reachability switches in their order; the mobile-network call only where a mobile number is set up. */
function reachSwitches(reach: Reachability, s: ReachState): Switch[] {
  const list: Switch[] = [
    { key: 'dnd', label: T.dnd, sub: T.dndSub, title: T.dnd, icon: '☾', on: s.dnd === true, set: reach.setDndOn },
    { key: 'ab', label: T.ab, sub: T.abSub, title: T.ab, icon: '✉', on: s.ab === true, set: reach.setAbOn },
    { key: 'pr', label: T.pr, sub: T.prSub, title: T.pr, icon: '☏', on: s.pr === true, set: reach.setPrOn },
  ];
  if (s.mob?.configured) {
    list.push({ key: 'mob', label: T.mob, sub: T.mobSub(s.mob.masked), title: T.mobTitle(s.mob.masked), icon: '✆', on: s.mob.enabled, set: reach.setMobOn });
  }
  list.push({ key: 'clip', label: T.clir, sub: T.clirSub, title: T.clir, icon: '⊘', on: clirOn(s), set: reach.setClir });
  return list;
}

function SwitchList({ reach }: { reach: Reachability }) {
  const s = useReach(reach);
  return (
    <>
      {reachSwitches(reach, s).map((w) => (
        <SwitchRow key={w.key} label={w.label} sub={w.sub} on={w.on} disabled={reach.disabled(w.key)} onChange={(on) => void w.set(on)} />
      ))}
    </>
  );
}

function GroupRows({ reach }: { reach: Reachability }) {
  const s = useReach(reach);
  if (s.groups === null) return <p class="reach-empty">{T.loading}</p>;
  if (s.groups.length === 0) return <p class="reach-empty">{T.noGroups}</p>;
  return (
    <>
      {s.groups.map((g) => (
        <SwitchRow
          key={g.number}
          label={g.name || g.number}
          sub={T.groupNumber(g.number)}
          on={g.logged_in !== false}
          disabled={reach.disabled(`grp:${g.number}`)}
          onChange={(on) => void reach.setGroupLogin(g.number, on)}
        />
      ))}
    </>
  );
}

/** The three tiles, for the expanded column and the mobile sheet. */
export function ReachTiles({ reach, editForwards, sub }: ReachViewProps & { sub?: boolean }) {
  return (
    <>
      <Tile sub={sub} title={T.forwardsTile} action={<EditButton onClick={editForwards} />}>
        <ForwardRows reach={reach} />
      </Tile>
      <Tile sub={sub} title={T.reachTile}>
        <SwitchList reach={reach} />
      </Tile>
      <Tile sub={sub} title={T.groupsTile}>
        <GroupRows reach={reach} />
      </Tile>
    </>
  );
}

/** Where a panel opens: beside an upright rail, under a rail across. Fixed, so that a scrolling column does not clip it. */
function panelPlace(button: HTMLElement, across: boolean): JSX.CSSProperties {
  const r = button.getBoundingClientRect();
  const width = 252; // the panel's width with its padding and border
  return across
    ? { top: `${r.bottom + 6}px`, left: `${Math.max(0, Math.min(r.left, window.innerWidth - width - 4))}px` }
    : { top: `${r.top}px`, right: `${window.innerWidth - r.left + 6}px` };
}

/** A rail button with a small panel; Escape or a click beside it closes the panel. */
function Popover({ label, icon, marked, across, children }: { label: string; icon: string; marked: boolean; across?: boolean; children: ComponentChildren }) {
  const [open, setOpen] = useState<JSX.CSSProperties | null>(null);
  const id = useId();
  const root = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (!open) return;
    const away = (e: MouseEvent) => {
      if (!root.current?.contains(e.target as Node)) setOpen(null);
    };
    document.addEventListener('mousedown', away);
    return () => document.removeEventListener('mousedown', away);
  }, [open]);
  return (
    <div
      class="reach-pop-anchor"
      ref={root}
      onKeyDown={(e) => {
        if (e.key === 'Escape' && open) {
          e.stopPropagation();
          setOpen(null);
          button.current?.focus();
        }
      }}
    >
      <button
        ref={button}
        type="button"
        class="reach-rail-button"
        data-marked={marked ? '' : undefined}
        aria-label={label}
        title={label}
        aria-haspopup="dialog"
        aria-expanded={open !== null}
        aria-controls={open ? id : undefined}
        onClick={(e) => setOpen(open ? null : panelPlace(e.currentTarget, Boolean(across)))}
      >
        <span aria-hidden="true">{icon}</span>
      </button>
      {open ? (
        <div id={id} class="reach-pop" role="dialog" aria-label={label} style={open}>
          {children}
        </div>
      ) : null}
    </div>
  );
}

/** The switches as icon buttons and the two pop-overs, upright in the column or in a row in the compact bar. */
export function ReachRail({ reach, editForwards, across }: ReachViewProps & { across?: boolean }) {
  const s = useReach(reach);
  const groupOut = (s.groups ?? []).some((g) => g.logged_in === false);
  return (
    <div class="reach-rail" data-across={across ? '' : undefined} role="group" aria-label={T.railLabel}>
      <Popover label={T.forwardsTile} icon="↪" marked={anyForward(s)} across={across}>
        <ForwardRows reach={reach} short />
        <button type="button" class="reach-link" onClick={editForwards}>
          {T.editForwards}
        </button>
      </Popover>
      {reachSwitches(reach, s).map((w) => (
        <button
          key={w.key}
          type="button"
          role="switch"
          class="reach-rail-button"
          aria-checked={w.on}
          aria-label={w.title}
          title={w.title}
          disabled={reach.disabled(w.key)}
          onClick={() => void w.set(!w.on)}
        >
          <span aria-hidden="true">{w.icon}</span>
        </button>
      ))}
      <Popover label={T.groupsTile} icon="⚇" marked={groupOut} across={across}>
        <GroupRows reach={reach} />
      </Popover>
    </div>
  );
}

/** The states worth a glance, each with a button that switches it off. */
function ReachChipsParts({ reach, compact }: { reach: Reachability; compact?: boolean }) {
  const s = useReach(reach);
  const always = s.fwd.always?.target;
  const chips: { key: string; text: string; title: string; off(): void }[] = [];
  if (s.dnd) chips.push({ key: 'dnd', text: T.chipDnd, title: T.chipDndTitle, off: () => void reach.setDndOn(false) });
  if (always) {
    const label = reach.targetLabel(always);
    chips.push({
      key: 'fwd',
      text: compact ? T.chipForwardShort : T.chipForward(label),
      title: T.chipForwardTitle(label),
      off: () => void reach.clearFwd('always'),
    });
  }
  if (clirOn(s)) chips.push({ key: 'clip', text: T.chipAnon, title: T.chipAnonTitle, off: () => void reach.setClir(false) });
  if (chips.length === 0) return null;
  return (
    <span class="reach-chips">
      {chips.map((c) => (
        <span key={c.key} class="reach-chip" title={c.title}>
          {c.text}
          <button type="button" class="reach-chip-off" aria-label={T.switchOffLabel(c.text)} title={T.switchOff} disabled={reach.disabled(c.key === 'fwd' ? 'fwd:always' : c.key)} onClick={c.off}>
            <span aria-hidden="true">✕</span>
          </button>
        </span>
      ))}
    </span>
  );
}

/** The full layout's right column: tiles, or the rail when collapsed or when the window is narrow. */
function RightColumnParts({ reach, editForwards, narrow }: ReachViewProps & { narrow: ReadableStore<boolean> }) {
  const forced = useStore(narrow);
  const [shape, setShape] = useState<ColumnShape>(readColumnShape);
  const choose = (next: ColumnShape) => {
    writeColumnShape(next);
    setShape(next);
  };
  if (forced || shape === 'mini') {
    return (
      <div class="reach-column" data-shape="mini">
        {forced ? null : (
          <button type="button" class="reach-icon-button" aria-label={T.expand} title={T.expand} onClick={() => choose('full')}>
            <span aria-hidden="true">«</span>
          </button>
        )}
        <ReachRail reach={reach} editForwards={editForwards} />
      </div>
    );
  }
  return (
    <div class="reach-column" data-shape="full">
      <button type="button" class="reach-icon-button reach-collapse" aria-label={T.collapse} title={T.collapse} onClick={() => choose('mini')}>
        <span aria-hidden="true">»</span>
      </button>
      <ReachTiles reach={reach} editForwards={editForwards} />
    </div>
  );
}

/** The compact layout's bar: the chips, then the icon buttons. */
function ReachBarParts(p: ReachViewProps) {
  return (
    <div class="reach-bar-inner">
      <ReachChips reach={p.reach} compact />
      <ReachRail {...p} across />
    </div>
  );
}

/** The mobile sheet "Erreichbarkeit": the tiles and where new templates are made. */
function ReachSheetParts(p: ReachViewProps) {
  return (
    <div class="reach-sheet">
      <h2 class="reach-sheet-title">{T.reachTile}</h2>
      <ReachTiles {...p} sub />
      <p class="reach-note">{T.mobileNote}</p>
    </div>
  );
}

// Drawn again by their own stores; the main screen hands them the same props on every call change.
export const ReachChips = pure(ReachChipsParts);
export const RightColumn = pure(RightColumnParts);
export const ReachBar = pure(ReachBarParts);
export const ReachSheet = pure(ReachSheetParts);
