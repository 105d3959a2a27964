// Does nothing, linked like the quorvel executable: the floor of what any start of it costs.
int main() {
  return 0;
}
