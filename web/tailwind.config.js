/** @type {import('tailwindcss').Config} */
export default {
  content: ["./index.html", "./src/**/*.{ts,tsx}"],
  // Dark mode follows the class `dark` on an ancestor, never the system's colour preference.
  darkMode: "class",
  theme: { extend: {} },
  plugins: [],
};
