// Which modules the user may see: the company's enabled modules, or all of
// them for the service operator's staff.
import type { Role } from '../api/session';

const OPERATOR_ROLES: readonly string[] = ['orv_operator', 'orv_admin'] satisfies Role[];

export interface ModuleGate {
  /** The module list has arrived (or failed, which counts as empty). */
  ready: boolean;
  has(id: string): boolean;
}

export const ROLE_LABELS: Record<string, string> = {
  user: 'Mitarbeiter',
  tenant_admin: 'Tenant-Admin',
  orv_operator: 'ORV-Operator',
};

export function isOperator(role: string | null | undefined): boolean {
  return !!role && OPERATOR_ROLES.includes(role);
}

/** Gets the administration panel. */
export function canAdminister(role: string | null | undefined): boolean {
  return role === 'orv_operator' || role === 'tenant_admin';
}

/** May create companies and hand out the operator role. */
export function canManageTenants(role: string | null | undefined): boolean {
  return role === 'orv_operator';
}

/** `modules` is null until the list has arrived; until then nothing is shown. */
export function moduleGate(role: string | null | undefined, modules: readonly string[] | null): ModuleGate {
  const ready = modules !== null;
  const operator = isOperator(role);
  const enabled = new Set(modules ?? []);
  return { ready, has: (id) => ready && (operator || enabled.has(id)) };
}

/** A failed list hides the gated modules. */
export async function loadModules(load: () => Promise<{ modules?: unknown }>): Promise<string[]> {
  try {
    const { modules } = await load();
    return Array.isArray(modules) ? modules.filter((m): m is string => typeof m === 'string') : [];
  } catch {
    return [];
  }
}
