/* Mesa unloads its GL driver when the display closes, which happens before
 * LeakSanitizer looks at the heap; the driver's own allocations then show up
 * as leaks of an unknown module and cannot be told apart from ours. With
 * dlclose doing nothing the driver stays mapped, its frames keep their names
 * and scripts/lsan.supp can suppress exactly them. */

int dlclose(void* handle)
{
    (void)handle;
    return 0;
}
