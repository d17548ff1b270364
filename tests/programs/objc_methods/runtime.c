/* The one call into the Objective-C run-time that the program makes: each module hands over its classes at start. */
void __objc_exec_class(void* module)
{
    (void)module;
}
