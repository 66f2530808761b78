// What other parts of the client may use of this module, and its descriptor:
// the "Aufgaben" entry with the number of overdue tasks on its badge, shown
// until the service refuses the tasks. Task events refresh the badge; the
// frame passes them on to the page as "orvo:task" for the open view.
import type { ModuleDescriptor } from '../../core/frame/module-descriptor';
import { tasksApi } from './api';
import { overdueCounter } from './overdue-counter';
import { NAV_LABEL } from './texts';

export { tasksApi } from './api';
export type * from './api';
export { overdueCounter } from './overdue-counter';
export type { OverdueCounter } from './overdue-counter';

export const loadTasksView = () => import('./TasksView').then((m) => m.TasksView);

export const tasksModule: ModuleDescriptor = {
  name: 'tasks',
  availability: 'until-refused',
  nav: [{ id: 'task', label: NAV_LABEL, places: { rail: 4, tabs: 4, mobile: 5 } }],
  view: loadTasksView,
  start() {
    overdueCounter.start(() => tasksApi.tasks(null, 'open'));
    return {
      badges: { task: overdueCounter.overdue },
      available: overdueCounter.available,
      live: { task: () => overdueCounter.refresh() },
      stop: () => overdueCounter.stop(),
    };
  },
};
