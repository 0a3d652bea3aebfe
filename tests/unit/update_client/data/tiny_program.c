/* A program that does nothing; its file version is the point. */
int main(void)
{
    return 0;
}
