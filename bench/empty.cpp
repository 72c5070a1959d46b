// Does nothing, but loads the same shared libraries as encode64: the floor
// of its start-up cost.  Never installed.
int main()
{
    return 0;
}
