// The settings dialog's rubrics from the frame's own sections, the sections
// the app's composition lists and those the modules register: the seven
// rubrics always in their fixed order, sections inside by rank. A rubric keeps
// its place while the work that fills it has not landed, so that the list the
// user learns and "openSettings(rubric)" never shift.
import type { ComponentChildren } from 'preact';
import { RUBRIC_IDS, type ModuleContext, type RubricId } from '../../core/frame/module-descriptor';
import type { SettingsRubric } from '../../core/components/SettingsDialog';
import { RUBRIC_LABELS } from '../texts';

export interface PlacedSection {
  rubric: RubricId;
  order: number;
  key: string;
  content: ComponentChildren;
  /** Rank in the mobile settings sheet, for sections shown there too. */
  mobile?: number;
}

export function settingsRubrics(sections: readonly PlacedSection[]): SettingsRubric[] {
  return RUBRIC_IDS.map((id) => {
    const mine = sections.filter((s) => s.rubric === id).sort((a, b) => a.order - b.order);
    return { id, label: RUBRIC_LABELS[id], content: mine.map((s) => <div key={s.key}>{s.content}</div>) };
  });
}

/**
 * A section owned by something that is not a module. `order` ranks it inside
 * its rubric; the frame's own sections take the multiples of 100, so a
 * contribution picks a rank between them (150 comes after the frame's 100).
 */
export interface SettingsContribution {
  rubric: RubricId;
  order: number;
  key: string;
  /** Called when the dialog's rubrics are put together, with what the signed-in frame offers. */
  render(ctx: ModuleContext): ComponentChildren;
  /** Rank in the mobile settings sheet, for sections shown there too (the frame's own take multiples of 100). */
  mobile?: number;
}

export function placeContributions(list: readonly SettingsContribution[], ctx: ModuleContext): PlacedSection[] {
  return list.map((c) => ({ rubric: c.rubric, order: c.order, key: `contribution-${c.key}`, content: c.render(ctx), ...(c.mobile === undefined ? {} : { mobile: c.mobile }) }));
}
