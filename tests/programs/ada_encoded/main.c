/* Runs the Ada main subprogram. The dispatch tables name the image routine of the run-time, which nothing here
   calls. */
void _ada_encoded(void);

void system__put_images__put_image_unknown(void)
{
}

int main(void)
{
    _ada_encoded();
    return 0;
}
