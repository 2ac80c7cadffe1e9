import { useLocation, useNavigate } from "react-router";
import { useAppStore } from "../../stores/appStore";
import DarkModeToggle from "./DarkModeToggle";

export const navigationItems = [
  { id: "dashboard", label: "Dashboard", icon: "📊", path: "/" },
  { id: "trusts", label: "Trusts", icon: "📁", path: "/trusts" },
  { id: "settings", label: "Settings", icon: "⚙️", path: "/settings" },
] as const;

export default function Sidebar() {
  const collapsed = useAppStore((s) => s.sidebarCollapsed);
  const toggleSidebar = useAppStore((s) => s.toggleSidebar);
  const navigate = useNavigate();
  const { pathname } = useLocation();

  return (
    <aside
      data-testid="sidebar"
      data-collapsed={collapsed}
      className={`fixed left-0 top-0 h-screen flex flex-col bg-gray-900 dark:bg-gray-800 text-white transition-all duration-300 ${
        collapsed ? "w-16" : "w-64"
      }`}
    >
      <div className="flex items-center justify-between p-4 border-b border-gray-700">
        {!collapsed && <h1 className="text-xl font-bold">Brindlemar</h1>}
        <button
          type="button"
          onClick={toggleSidebar}
          title={collapsed ? "Expand" : "Collapse"}
          className="p-1 rounded hover:bg-gray-700"
          data-testid="sidebar-toggle"
        >
          {collapsed ? "→" : "←"}
        </button>
      </div>
      <nav className="flex-1 p-2 space-y-1">
        {navigationItems.map((item) => {
          const active = pathname === item.path;
          return (
            <button
              key={item.id}
              type="button"
              onClick={() => navigate(item.path)}
              data-nav={item.id}
              aria-current={active ? "page" : undefined}
              className={`w-full flex items-center gap-3 px-3 py-2 rounded-lg text-left transition-colors ${
                active ? "bg-gray-700 dark:bg-gray-600" : "hover:bg-gray-800 dark:hover:bg-gray-700"
              }`}
            >
              <span className="text-lg">{item.icon}</span>
              {!collapsed && <span>{item.label}</span>}
            </button>
          );
        })}
      </nav>
      <div className={collapsed ? "absolute bottom-2 right-2" : "p-4 border-t border-gray-700 flex justify-end"}>
        <DarkModeToggle />
      </div>
    </aside>
  );
}
